// The CAPTURE amp's actions: import, drop, folder steps, remove, network size, the cab choice of
// a capture with a cab, the outside library and the audition panel. Every capture is built on
// the processor's capture loader; the answer arrives later on the message thread.
#include "processor/interfaces/EditorModel.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/panels/CaptureBrowser.h"
#include "ui/panels/ContentLibrary.h"

namespace virn::ui
{
namespace
{
// Index of the CAPTURE amp in the ampModel parameter, and the same position it has in the page's
// amp tables. Moving that amp in the list means changing this number as well.
constexpr int captureAmp = 3;

juce::String displayNameOf(const CaptureInfo& info, const juce::File& file)
{
    return info.name.isNotEmpty() ? info.name : file.getFileNameWithoutExtension();
}
} // namespace

// Common end of an import or a drop. The busy flag is cleared first, on success and failure alike.
// On chain B a loaded capture also selects the CAPTURE amp, before the refresh so that the page
// shows it. A superseded outcome gives no message, since a newer request has taken its place.
void AmpPage::afterCaptureLoad(const CaptureControls::AmpCaptureOutcome& outcome, const juce::String& success)
{
    captureLoading = false;
    if (outcome.loaded && model.chain().isChainB())
        setParam("ampModel", float(captureAmp));
    if (!outcome.superseded)
        services.showStatus(outcome.loaded ? success : outcome.error);
    refreshFromState();
    repaint();
}

void AmpPage::importCapture()
{
    juce::File current;
    if (model.captures().ampCaptureView().loaded)
        current = juce::File(model.captures().ampCaptureInfo().path);
    // The menu and file chooser can outlive the page. The SafePointer turns null when the page is
    // deleted, so each callback checks it again before use, including the one nested inside the
    // chooser.
    juce::Component::SafePointer<AmpPage> page(this);
    Library::showMenu(
        *importButton, Library::Kind::captures,
        [page](const juce::File& file) {
            if (page != nullptr)
                page->loadImportedCapture(file);
        },
        [page] {
            if (page != nullptr)
                page->services.chooseFile("Import a neural capture (.nam)", "*.nam", [page](const juce::File& file) {
                    if (page != nullptr)
                        page->loadImportedCapture(file);
                });
        },
        {}, current);
}

// The file is captured by value because the answer comes after this method has returned. The name
// is read at that point too, when the slot describes the new capture; on failure it goes unused
// and the outcome's error is shown.
void AmpPage::loadImportedCapture(const juce::File& file)
{
    model.captures().useCurrentCaptureTaper();
    captureLoading = true;
    juce::Component::SafePointer<AmpPage> page(this);
    model.captures().loadAmpCaptureAsync(file, [page, file](const CaptureControls::AmpCaptureOutcome& outcome) {
        if (page == nullptr)
            return;
        const auto name = displayNameOf(page->model.captures().ampCaptureInfo(), file);
        page->afterCaptureLoad(outcome, "Loaded " + name);
    });
}

// Takes a folder or a .nam file and returns false for other files, leaving them unhandled. True
// means the drop was accepted, not that the load worked; that is reported later through
// afterCaptureLoad.
bool AmpPage::fileDropped(const juce::File& file, juce::Point<int>)
{
    juce::Component::SafePointer<AmpPage> page(this);
    if (file.isDirectory())
    {
        model.captures().useCurrentCaptureTaper();
        captureLoading = true;
        const auto folderName = file.getFileName();
        model.captures().loadCaptureFolderAsync(file, [page,
                                                       folderName](const CaptureControls::AmpCaptureOutcome& outcome) {
            if (page == nullptr)
                return;
            // The outcome is const, so a copy carries the changed text. An empty folder replaces
            // the loader's error with one naming the folder; with 12 captures in "Tweed" the
            // success text is "Capture folder Tweed: 12 captures".
            auto shown = outcome;
            if (outcome.listed == 0)
                shown.error = "No .nam captures in " + folderName;
            page->afterCaptureLoad(shown,
                                   "Capture folder " + folderName + ": " + juce::String(outcome.listed) + " captures");
        });
        return true;
    }
    if (!file.hasFileExtension("nam"))
        return false;
    model.captures().useCurrentCaptureTaper();
    captureLoading = true;
    model.captures().loadAmpCaptureAsync(file, [page, file](const CaptureControls::AmpCaptureOutcome& outcome) {
        if (page == nullptr)
            return;
        const auto name = displayNameOf(page->model.captures().ampCaptureInfo(), file);
        page->afterCaptureLoad(outcome, "Loaded " + name + " on the CAPTURE amp");
    });
    return true;
}

// Moves through the capture folder, -1 back and 1 forward. It repeats the steps of
// afterCaptureLoad instead of calling it, because a successful step shows no status. A failed step
// with no error text of its own gets the "no playable captures" message.
void AmpPage::stepCapture(int direction)
{
    model.captures().useCurrentCaptureTaper();
    juce::Component::SafePointer<AmpPage> page(this);
    const bool started =
        model.captures().stepAmpCaptureAsync(direction, [page](const CaptureControls::AmpCaptureOutcome& o) {
            if (page == nullptr)
                return;
            auto shown = o;
            if (!o.loaded && !o.superseded && o.error.isEmpty())
                shown.error = "No playable captures left in the folder";
            // a step that plays says nothing: the nameplate shows the new capture
            page->captureLoading = false;
            if (shown.loaded && page->model.chain().isChainB())
                page->setParam("ampModel", float(captureAmp));
            if (!shown.loaded && !shown.superseded)
                page->services.showStatus(shown.error);
            page->refreshFromState();
            page->repaint();
        });
    // The flag is raised only after the step has started, which relies on the answer arriving
    // later and not inside the call; an immediate answer would clear the flag before it was set.
    // When nothing started there is no callback to wait for, so the page is refreshed here.
    if (started)
    {
        captureLoading = true;
        return;
    }
    services.showStatus("No capture folder");
    refreshFromState();
    repaint();
}

void AmpPage::removeCapture()
{
    // REMOVE is the newest request for the slot: a capture still being built must not land after it.
    model.captures().claimAmpSlot();
    model.captures().clearAmpCapture();
    // Leaves the emptied CAPTURE amp for amp 1, but only if it was the selected one; removing a
    // capture while another amp plays doesn't change the amp.
    if (model.chain().isChainB() && int(paramValue("ampModel")) == captureAmp)
        setParam("ampModel", 1.0f);
}

void AmpPage::openCaptureLibrary() { Library::contentSearchPage(Library::Kind::captures).launchInDefaultBrowser(); }

void AmpPage::chooseCab(bool bypass)
{
    // The choice is stored per capture only while a capture that may hold a cab is loaded.
    const auto view = model.captures().ampCaptureView();
    // Decides only the wording of the message. The choice is passed on in both cases, and the text
    // tells the user whether it will be remembered.
    const bool stored = view.loaded && view.mayIncludeCab;
    model.captures().setFullRigChoice(bypass);
    const juce::String what = bypass ? "VIRN cab bypassed" : "VIRN cab kept";
    services.showStatus(stored ? what + " for this capture (remembered)"
                               : what + " for now (no capture with a cab is loaded, so nothing is remembered)");
}

// Shows or hides the audition panel, building it on first use and then keeping it, hidden, for the
// next time. Closing restores the rig's own capture first if an audition is running, then runs
// onClose, which hides the panel and refreshes the page from the restored state.
void AmpPage::showCaptureBrowser(bool show)
{
    if (!show)
    {
        if (captureBrowser != nullptr)
        {
            if (captureBrowser->isAuditioning())
                captureBrowser->restoreRigCapture();
            if (captureBrowser->onClose)
                captureBrowser->onClose();
        }
        // Also covers the case where no panel was ever built and onClose therefore didn't run. No
        // notification is sent, so resetting the button can't trigger its click action.
        auditionButton->setToggleState(false, juce::dontSendNotification);
        return;
    }
    if (captureBrowser == nullptr)
    {
        auto panel = std::make_unique<CaptureBrowser>(model, services);
        panel->setWantsKeyboardFocus(true);
        captureBrowser = std::move(panel);
        captureBrowser->onClose = [this] {
            if (captureBrowser != nullptr)
                captureBrowser->setVisible(false);
            auditionButton->setToggleState(false, juce::dontSendNotification);
            refreshFromState();
        };
        addChildComponent(*captureBrowser);
        captureBrowser->setBounds(836, 70, 420, 520);
    }
    captureBrowser->updateStatus();
    captureBrowser->setVisible(true);
    // Passing true also asks for keyboard focus, which the panel can take because it was set to
    // want it when built. It must be visible by then, since JUCE gives focus only to a showing
    // component.
    captureBrowser->toFront(true);
    auditionButton->setToggleState(true, juce::dontSendNotification);
}

} // namespace virn::ui
