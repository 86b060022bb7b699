// The capture browser's audition: its loader thread, the hand-over of prepared captures to the
// message thread, KEEP and RESTORE.
#include "ui/panels/CaptureBrowser.h"
#include "ui/panels/CaptureBrowserParts.h"

#include <utility>

namespace virn::ui
{

CaptureBrowser::Loader::Loader(CaptureBrowser& owner, EditorModel& chainA, std::shared_ptr<std::atomic<bool>> token)
    : juce::Thread("VIRN capture audition"), browser(owner), model(chainA), alive(std::move(token))
{
}

CaptureBrowser::Loader::~Loader()
{
    // A build cannot be interrupted, so this waits for the one under way however long it
    // takes: the loader must never outlive the panel whose members it uses.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit(-1);
}

int CaptureBrowser::Loader::post(const juce::File& file, bool restore)
{
    const juce::ScopedLock lock(requestLock);
    requestFile = file;
    requestIsRestore = restore;
    requestWaiting = true;
    const int generation = ++requestGeneration;
    notify();
    return generation;
}

int CaptureBrowser::Loader::newestGeneration() const
{
    const juce::ScopedLock lock(requestLock);
    return requestGeneration;
}

void CaptureBrowser::Loader::run()
{
    constexpr int idlePollMs = 250;
    while (!threadShouldExit())
    {
        wait(idlePollMs);
        juce::File file;
        bool restore = false;
        int generation = 0;
        {
            const juce::ScopedLock lock(requestLock);
            if (!requestWaiting)
                continue;
            file = requestFile;
            restore = requestIsRestore;
            generation = requestGeneration;
            requestWaiting = false;
        }
        browser.loaderBusy.store(true);
        builds.fetch_add(1);
        auto prepared = model.captures().prepareAmpCapture(file);
        if (threadShouldExit())
        {
            browser.loaderBusy.store(false);
            return;
        }
        AuditionResult result { alive, generation, file, restore, std::move(prepared) };
        auto* target = &browser;
        juce::MessageManager::callAsync([result, target] {
            if (result.alive->load())
                target->handleResult(result);
        });
    }
}

void CaptureBrowser::request(const juce::File& file, bool restore)
{
    requestPending = true;
    slotClaim = model.captures().claimAmpSlot();
    loader->post(file, restore);
}

bool CaptureBrowser::overtaken() const { return savedState.valid && !model.captures().holdsAmpSlot(slotClaim); }

void CaptureBrowser::noticeSlotChanges()
{
    if (overtaken())
        endOvertakenAudition();
}

void CaptureBrowser::endOvertakenAudition()
{
    keepAmpChoice = false;
    savedState = CaptureState {};
    hearingFile = juce::File();
    if (list != nullptr)
        list->repaint();
    updateStatusKeeping("The rig's capture was changed outside the audition, so the audition has ended.");
}

void CaptureBrowser::audition(int row)
{
    if (row < 0 || row >= files.size())
        return;
    selectedRow = row;
    if (list != nullptr)
    {
        list->selectRow(row, false, true);
        list->scrollToEnsureRowIsOnscreen(row);
    }
    const auto file = files[row];
    const auto name = file.getFileNameWithoutExtension();
    if (slotPlays(file) && !(savedState.valid && file != hearingFile))
    {
        setStatus(name + " is already playing.");
        return;
    }
    if (overtaken())
    {
        // The rig that arrived is the one to go back to.
        savedState = CaptureState {};
        hearingFile = juce::File();
    }
    if (!savedState.valid)
        model.captures().saveCaptureState(savedState);
    keepAmpChoice = false;
    setStatus("Loading " + name + browserText::ellipsis());
    request(file, false);
}

void CaptureBrowser::handleResult(const AuditionResult& result)
{
    const int newest = loader->newestGeneration();
    loaderBusy.store(false);
    if (result.generation != newest && !result.restore)
        return; // a newer pick is on its way
    requestPending = false;
    if (!model.captures().holdsAmpSlot(slotClaim))
    {
        // Also after a KEEP pressed while this loaded: the slot is no longer the browser's.
        endOvertakenAudition();
        return;
    }

    if (result.restore)
    {
        auto snapshot = takeSnapshot();
        const auto error = model.captures().restoreCaptureState(snapshot, result.prepared.get());
        updateStatusKeeping(error.isEmpty() ? juce::String("Back to your rig's capture.")
                                            : "Your old capture could not be loaded again (" + error + ")");
        return;
    }

    const auto name = result.file.getFileNameWithoutExtension();
    if (const auto error = model.captures().preparedCaptureFailure(*result.prepared); error.isNotEmpty())
    {
        setStatus(browserText::sentences(name + ": " + error, "The capture you were hearing keeps playing."));
        return;
    }
    installResult(result);
}

void CaptureBrowser::installResult(const AuditionResult& result)
{
    // KEEP pressed while this load was in flight: the kept capture becomes the one to go back to.
    if (!savedState.valid)
        model.captures().saveCaptureState(savedState);
    const auto message = model.captures().installAmpCapture(result.file, *result.prepared);
    if (message.isNotEmpty())
    {
        setStatus(browserText::sentences(message, "The capture you were hearing keeps playing."));
        return;
    }
    hearingFile = result.file;
    if (list != nullptr)
        list->repaint();
    setStatus("Hearing " + result.file.getFileNameWithoutExtension()
              + ". KEEP puts it in your rig; RESTORE goes back.");
}

void CaptureBrowser::keepCapture()
{
    if (!savedState.valid)
        return;
    if (overtaken())
    {
        endOvertakenAudition();
        return;
    }
    savedState = CaptureState {};
    if (hearingFile == juce::File())
    {
        // The pick never played: the rig still has its own capture, so nothing was kept and
        // the rig is not edited.
        setStatus("Nothing to keep: the capture you picked did not load. Your rig's capture is playing.");
        return;
    }
    model.parameters.state.setProperty("rigEdited", true, nullptr);
    setStatus("Kept " + hearingFile.getFileNameWithoutExtension()
              + " in your rig. Save the rig to keep it for next time.");
    hearingFile = juce::File();
    if (list != nullptr)
        list->repaint();
}

void CaptureBrowser::restoreRigCapture()
{
    if (!savedState.valid)
        return;
    if (overtaken())
    {
        endOvertakenAudition();
        return;
    }
    setStatus("Putting your rig's capture back" + browserText::ellipsis());
    if (savedState.capturePath.isNotEmpty())
    {
        request(juce::File(savedState.capturePath), true);
        return;
    }
    auto snapshot = takeSnapshot();
    model.captures().restoreCaptureState(snapshot, nullptr);
    updateStatusKeeping("Back to your rig (no capture).");
}

void CaptureBrowser::restoreRigCaptureKeepingAmp()
{
    keepAmpChoice = savedState.valid;
    restoreRigCapture();
}

CaptureState CaptureBrowser::takeSnapshot()
{
    auto snapshot = std::move(savedState);
    savedState = CaptureState {};
    hearingFile = juce::File();
    // The amp is read when the snapshot goes back, not when it was asked for: the player may
    // have picked yet another amp while the rig's capture was being read.
    if (std::exchange(keepAmpChoice, false))
        if (auto* amp = model.parameters.getRawParameterValue("ampModel"))
            snapshot.ampModel = amp->load();
    return snapshot;
}

void CaptureBrowser::close()
{
    if (savedState.valid)
        restoreRigCapture();
    if (onClose)
        onClose();
}

} // namespace virn::ui
