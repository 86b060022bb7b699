#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/interfaces/EditorModel.h"
#include "ui/editor/EditorServices.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace virn::ui
{

// The AMP page's floating panel that lists the .nam captures of a folder (sub-folders too) and
// plays them one after another on chain A's CAPTURE amp without losing the rig's own capture.
//
// The audition, as a state machine (message thread):
//
//   idle --pick--> loading --result installed--> hearing --KEEP--> idle (capture stays)
//                    ^  |--prepare/install failed: back, with the message      |
//                    |  '--newer pick: stays loading, the older result dropped |
//                    '----------------------------pick-------------------------'
//   hearing --RESTORE or close--> restoring --restore result--> idle
//
// The first pick takes a snapshot of the rig's capture choice (savedState); its valid flag
// means an audition is under way. Each request claims the amp slot; when a rig, a session or
// another capture load claims it later, the audition ends from any state without a restore,
// since the snapshot then belongs to a rig that is gone. Captures are read and built on the loader thread ("VIRN
// capture audition"), one at a time: picks made meanwhile replace each other in its one
// request slot, and a result is installed only when its generation is still the newest.
// The folder is walked on a worker of its own, so a large tree never holds the message thread.
//
// Message thread, except where a member says otherwise.
class CaptureBrowser : public juce::Component, public juce::ListBoxModel
{
public:
    static constexpr int maxListed = 2000;

    CaptureBrowser(EditorModel& chainA, EditorServices& services);
    ~CaptureBrowser() override;

    // Set by the AMP page: hides the panel.
    std::function<void()> onClose;

    // Re-reads the folder (on the folder worker) and then refreshes list, selection, folder
    // button, status line and enablement.
    void updateStatus();
    // The same, keeping an outcome on the status line instead of the folder's count.
    void updateStatusKeeping(const juce::String& outcome);

    // The audition.
    void audition(int row);
    void keepCapture();
    void restoreRigCapture();
    // The same when the CAPTURE amp was left during the audition: the rig's capture goes back
    // into the slot and the amp the player picked stays.
    void restoreRigCaptureKeepingAmp();
    void close(); // close button, Escape, and the AMP page hiding the panel
    void step(int direction);
    bool isAuditioning() const noexcept { return savedState.valid; }
    // The AMP page's refresh: an audition that a rig, a session or another capture load took
    // the amp slot from ends here, so that the panel no longer names a capture that is not playing.
    void noticeSlotChanges();
    bool isBusy() const noexcept { return loaderBusy.load() || requestPending; }
    bool isReadingFolder() const noexcept { return folderReadsPending > 0; }

    // Component and list model.
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;
    void returnKeyPressed(int lastRowSelected) override;

    // The keys the panel and its list share; false when not handled.
    bool handleKey(const juce::KeyPress& key);

    // What the panel shows, for the AMP page and for tests.
    const juce::String& getStatusText() const noexcept { return statusText; }
    const juce::File& getFolder() const noexcept { return folder; }
    void setFolder(const juce::File& newFolder); // as the folder chooser does, without storing it
    // What the folder chooser does with the folder the player confirmed: browse it and remember it
    // in the settings for the next start.
    void useChosenFolder(const juce::File& chosen);
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }
    const juce::File& getHearingFile() const noexcept { return hearingFile; }
    int getSelectedRow() const noexcept { return selectedRow; }
    // The list row text: the relative path with "/" separators, without a final ".nam".
    static juce::String rowText(const juce::File& file, const juce::File& folder);

    class List;
    class Loader;

    std::unique_ptr<List> list;
    juce::TextButton chooseFolderButton { "CHOOSE FOLDER" }, prevButton { "<" }, nextButton { ">" },
        keepButton { "KEEP" }, restoreButton { "RESTORE" }, closeButton;

private:
    struct FolderListing
    {
        juce::Array<juce::File> files;
        bool truncated = false;
    };

    void chooseFolder();
    void applyListing(const juce::File& listedFolder, FolderListing listing);
    void setStatus(const juce::String& text);
    void updateEnablement();
    bool slotPlays(const juce::File& file) const;
    // A rig, a session or another capture load took the amp slot after the audition's newest
    // request: the snapshot is of a rig that is gone, so the audition ends without putting it back.
    bool overtaken() const;
    void endOvertakenAudition();
    CaptureState takeSnapshot(); // ends the audition, handing its snapshot over for the restore
    void request(const juce::File& file, bool restore);
    struct AuditionResult;
    void handleResult(const AuditionResult& result);
    void installResult(const AuditionResult& result);

    EditorModel& model;
    EditorServices& services; // held for the panel's life; the panel calls none of it

    std::unique_ptr<juce::FileChooser> folderChooser;
    juce::File folder;
    juce::File hearingFile;
    juce::Array<juce::File> files;
    bool truncated = false;
    int selectedRow = -1;
    juce::String statusText;
    juce::String outcomeAfterListing; // shown in place of the count when the listing arrives
    CaptureState savedState;
    uint32_t slotClaim = 0;     // the amp slot claim of the audition's newest request
    bool keepAmpChoice = false; // the restore under way leaves ampModel as the player set it
    std::atomic<bool> loaderBusy { false };
    bool requestPending = false;
    int folderReadsPending = 0;
    std::shared_ptr<std::atomic<bool>> aliveToken = std::make_shared<std::atomic<bool>>(true);
    juce::ThreadPool folderReader { 1 };
    std::unique_ptr<Loader> loader; // last: gone before anything it touches

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CaptureBrowser)
};

} // namespace virn::ui
