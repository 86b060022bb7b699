// A rig's files prepared on the rig file loader's thread and installed on the message thread.
// The rig's settings are in place before the prepare starts; only the captures, IRs and what
// follows them wait for it.
#include "processor/VirnProcessor.h"

namespace virn
{

void RigService::prepareAndInstall(RigFileRequest request, std::function<juce::String(PreparedRigFiles&)> install,
                                   RigLoadAnswer answer)
{
    // The rig's new settings would otherwise play through the old rig's captures and IRs for as
    // long as the prepare takes: a capture made for another amp, driven by the new gain and
    // tone, can be far louder or harsher than either rig. The chain stays silent instead, from
    // the fade-out the settings raised until the install's own fade brings the new rig in.
    chain.rigFilesPreparing.store(true);
    chain.rigCapturesBuilding = true;
    // A capture the player picks on the AMP page while this prepares is newer than the rig's.
    const auto claimA = chain.captures().claimAmpSlot();
    const auto claimB = chain.chainB != nullptr ? chain.chainB->captures().claimAmpSlot() : 0u;
    if (fileLoader == nullptr)
        fileLoader = std::make_unique<LatestJobThread>("VIRN rig file loader");
    fileLoader->submit([this, request = std::move(request), install = std::move(install), answer = std::move(answer),
                        claimA, claimB](const std::function<bool()>& superseded) {
        auto files = std::make_shared<PreparedRigFiles>(prepareRigFiles(request, superseded));
        return LatestJobThread::Answer([this, files, install, answer, claimA, claimB] {
            chain.rigCapturesBuilding = false;
            files->chainA.ampSlotTaken = !chain.captures().holdsAmpSlot(claimA);
            files->chainB.ampSlotTaken = chain.chainB != nullptr && !chain.chainB->captures().holdsAmpSlot(claimB);
            const auto problems = install(*files);
            raiseBothFades();
            rigFilesSettled();
            if (answer)
                answer(problems);
        });
    });
}

void RigService::holdSilentWhile(const std::function<void()>& work)
{
    // Without the hold the new settings would play through the old rig's captures once the
    // fade-out's short hold had passed, until the new files cut in with a second dip.
    struct Settle
    {
        RigService& rigs;
        ~Settle()
        {
            rigs.raiseBothFades();
            rigs.rigFilesSettled();
        }
    };
    chain.rigFilesPreparing.store(true);
    const Settle settle { *this };
    work();
}

void RigService::holdSilentFromHere()
{
    // Chain B's settings change inside chain A's load, whose hold keeps the output silent; chain
    // B's own would never be let go.
    if (!chain.isChainB)
        chain.rigFilesPreparing.store(true);
}

void RigService::dropPendingRigFiles()
{
    if (chain.rigFilesPreparing.load())
        rigFilesSettled();
    cancelRigFileLoad();
    chain.captures().claimAmpSlot();
    chain.captures().noteRigArrival();
    if (chain.chainB != nullptr)
    {
        chain.chainB->captures().claimAmpSlot();
        chain.chainB->captures().noteRigArrival();
    }
}

void RigService::cancelRigFileLoad()
{
    if (fileLoader != nullptr)
        fileLoader->cancel();
    chain.rigFilesPreparing.store(false);
    chain.rigCapturesBuilding = false;
}

void RigService::rigFilesSettled()
{
    chain.rigFilesPreparing.store(false);
    // MIDI events that came behind the rig's program change waited for its files.
    if (chain.midi().controlEventsWaiting())
        chain.triggerAsyncUpdate();
}

bool RigService::rigFilesPending() const noexcept { return chain.rigFilesPreparing.load(); }

bool RigService::finishPendingRigFiles(int timeoutMs)
{
    return fileLoader == nullptr || !rigFilesPending() || fileLoader->finishNow(timeoutMs);
}

void RigService::finishPendingLoads(int timeoutMs)
{
    finishPendingRigFiles(timeoutMs);
    chain.captures().finishPendingAmpCapture(timeoutMs);
    if (chain.chainB != nullptr)
        chain.chainB->captures().finishPendingAmpCapture(timeoutMs);
}

juce::ValueTree RigService::makeSettledRigTree(const juce::String& name)
{
    finishPendingLoads();
    return makeRigTree(name);
}

void RigService::stopRigFileLoads()
{
    cancelRigFileLoad();
    fileLoader.reset();
}

} // namespace virn
