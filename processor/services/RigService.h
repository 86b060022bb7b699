#pragma once

#include "processor/LatestJobThread.h"
#include "processor/RigLevelMeasure.h"
#include "processor/interfaces/RigControls.h"
#include "processor/services/RigFilePrepare.h"
#include "rig/PedalOrder.h"
#include "rig/RigLoadReport.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

namespace virn
{
class VirnProcessor;
namespace test
{
struct ProcessorProbe;
}

// The rig road: rig trees in and out, factory and default rigs, and chain A's loudness match.
// Every call comes on the message thread, or on the thread of a private processor that no
// device renders (an offline render, a loudness measurement); the asynchronous loads come on
// the message thread with a running loop only. Rig-level settings live in the chain's state
// tree; the processor's parameter push publishes them for the audio thread, which reads nothing
// of this service. Chain B's global stages follow chain A through
// SessionChain::syncChainBGlobals.
//
// A rig load applies the rig's settings, prepares its files (finds them, builds the captures,
// reads the reverb IR: no slot or parameter is touched) and installs them (the captures into
// their slots under the chain fades, the cab IRs, the fall-backs and problem lines, chain B).
// The synchronous loads prepare on the calling thread; the asynchronous ones on the rig file
// loader's thread, one rig at a time: a newer load, or any synchronous one, drops a load whose
// files are still being prepared, and its answer never comes.
class RigService final : public RigControls
{
public:
    explicit RigService(VirnProcessor& chainToServe) : chain(chainToServe) {}
    ~RigService();

    // Loads factory rig `index` on chain A, then sets chain B up for it; the problems met, one
    // per line (empty when none). Chain A only.
    juce::String loadFactoryRig(int index);
    // The same with the files prepared off the message thread. The settings apply before it
    // returns; an index that names no rig is answered before it returns.
    void loadFactoryRigAsync(int index, RigLoadAnswer answer);
    // Chain B for factory rig `index` (negative: chain B back to the base rig). Chain A only.
    void loadFactoryRigChainB(int index);
    // The user's default rig file; false when none is set or it can not be read.
    bool loadDefaultRig() override;
    // A rig tree from a user's file: logs the load, switches the loudness match on, applies.
    void applyUserRig(juce::String& message, const juce::ValueTree& rig) override;
    // Applies a "VIRN_RIG" tree to this chain (and chain B from its CHAIN_B child). message is
    // always set: empty, "Not a VIRN rig file", or the files that were missing or failed.
    void applyRigTree(juce::String& message, const juce::ValueTree& rig) override;
    // The same two with the files prepared off the message thread; the answer is the message.
    // A tree that is no rig is answered before they return.
    void applyUserRigAsync(const juce::ValueTree& rig, RigLoadAnswer answer) override;
    void applyRigTreeAsync(const juce::ValueTree& rig, RigLoadAnswer answer);
    // Whether an asynchronous load's files are still being prepared (chain A then plays
    // silence). Any thread.
    bool rigFilesPending() const noexcept override;
    // Drops the asynchronous load under way, if any: its answer never comes. Every load and
    // session restore starts with it, and so also claims both chains' amp slots from the AMP
    // page's capture loads asked for before it.
    void dropPendingRigFiles();
    // Message thread: an asynchronous load whose files are still being prepared is installed
    // now, waiting up to timeoutMs for its prepare; false when the wait ran out.
    bool finishPendingRigFiles(int timeoutMs);
    // A new rig tree of this chain (and chain B), sharing nothing with the processor.
    juce::ValueTree makeRigTree(const juce::String& name) const override;
    // The standalone program's tempo as a rig tree of this chain stores it ("bpm"), if it does.
    void applyRigTempo(const juce::ValueTree& rig);
    juce::ValueTree makeSettledRigTree(const juce::String& name) override;
    // Finishes the rig load and both chains' AMP page capture picks still under way, waiting up
    // to timeoutMs for each; a load that takes longer is left as it stands.
    void finishPendingLoads(int timeoutMs = pendingLoadWaitMs);
    static constexpr int pendingLoadWaitMs = 5000;
    PedalOrder getPedalOrder() const override;
    PostOrder getPostOrder() const override;
    // A short text that changes with every rig parameter, the rig's files, the standalone
    // program's tempo and chain B's own key, and with nothing else: the rig bar's edited mark.
    // Compared only within one run, never stored.
    juce::String rigSnapshotKey() const override;
    // Asks for the fade of this chain and of chain B, ahead of a change both would click on.
    // Any thread: it only raises the two fade requests, so the capture loads of a session
    // restore call it on the host's thread too.
    void raiseBothFades();
    // Runs work that builds captures and reads IRs on the calling thread while the audio device
    // plays on (a rig applied at once, a session restored): the chain is held silent until it is
    // done and comes back through a fade, as for a rig prepared on the loader's thread.
    void holdSilentWhile(const std::function<void()>& work);
    // The same hold, from the moment a rig's settings start to change on: the wait for the
    // audio thread to freeze the old settings may outlast the fade-out and its short rest on a
    // device that renders faster than it plays, and the new settings must not then come in over
    // the old rig's captures. Its file install (or a failed apply) lets it go. Chain A only.
    void holdSilentFromHere();

    // The loudness match of chain A. setMatchDb makes a gain audible at once. A restored
    // session whose positive gain came from an older measurement is measured again on
    // matchPool's worker; the result only ever lowers a gain nobody changed meanwhile.
    // measureRigLevelAsync measures any rig tree there and answers on the message thread
    // (never when the processor is gone).
    void setMatchDb(float gainDb) override;
    void remeasureStaleMatch();
    void measureRigLevelAsync(const juce::ValueTree& rig, std::function<void(const RigLevel&)> done) override;
    void remeasureLoadedRigAsync(const juce::ValueTree& rig, std::function<void(const RigLevel&)> done) override;
    // Ends the measurements for good: no answer comes after it, and a running one stops at its
    // next block. The processor's destructor calls it before it tears anything else down; it
    // waits at most waitMs for a running job, so that a stuck one cannot hang a host's unload
    // (such a job is left to the pool's own shutdown, with the service's members).
    static constexpr int measurementStopWaitMs = 20000;
    void stopMeasurements(int waitMs = measurementStopWaitMs);
    // Ends the asynchronous rig loads for good, joining the loader's thread, which builds in
    // both chains' slots; the processor's destructor calls it beside stopMeasurements.
    void stopRigFileLoads();

private:
    friend struct test::ProcessorProbe;

    void cancelRigFileLoad();
    // The rig's files are in or given up: what waited for them may go on.
    void rigFilesSettled();

    // The rig road's steps: the settings, what the prepare is asked for, the install.
    bool applyFactoryRigSettings(int index, juce::String& unknown);
    RigFileRequest factoryRigFileRequest(int index) const;
    juce::String installFactoryRigFiles(int index, PreparedRigFiles& files);
    void setUpFactoryRigChainB(int index, PreparedChainFiles& prepared);
    bool startUserRig(juce::String& message, const juce::ValueTree& rig);
    bool applyRigTreeSettings(RigLoadReport& report, const juce::ValueTree& rig);
    RigFileRequest rigTreeFileRequest(const juce::ValueTree& rig) const;
    void installRigTreeFiles(RigLoadReport& report, const juce::ValueTree& rig, PreparedChainFiles& files,
                             PreparedChainFiles* chainBFiles);
    void applyRigParameters(const juce::ValueTree& rig);
    void restoreRigFiles(const juce::ValueTree& files, RigLoadReport& report, PreparedChainFiles& prepared);
    // The prepared capture when it still fits the slot, else one built here.
    static void installCapture(NamSlot& slot, juce::String& error, const juce::File& file, PreparedCapture& prepared);
    void clearPedalSlotAndSwitch(int slot);
    void prepareAndInstall(RigFileRequest request, std::function<juce::String(PreparedRigFiles&)> install,
                           RigLoadAnswer answer);

    VirnProcessor& chain;

    // Loudness measurements of chain A, one at a time on their own worker; a job and its answer
    // test `alive` first, since either may outlive the processor.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<juce::ThreadPool> matchPool;
    void queueLevelJob(const juce::ValueTree& rig, std::function<void(const RigLevel&)> answer,
                       const juce::String& jobName = "rig level");
    // Drops the waiting jobs of that name and tells the running one to stop, without waiting.
    void dropLevelJobs(const juce::String& jobName);

    // The asynchronous loads' prepares, made on first use. Declared last: destroyed first, its
    // thread joined before anything its answers use.
    std::unique_ptr<LatestJobThread> fileLoader;

    JUCE_DECLARE_NON_COPYABLE(RigService)
};

} // namespace virn
