// The capture browser panel: construction, the folder and its listing, the list, keys,
// layout and drawing. The audition behind it is in CaptureBrowserAudition.cpp.
#include "ui/panels/CaptureBrowser.h"

#include "storage/UserDataStore.h"
#include "ui/editor/UiSettings.h"
#include "ui/look/Palette.h"
#include "ui/panels/CaptureBrowserParts.h"
#include "ui/panels/ContentLibrary.h"

#include <utility>

namespace virn::ui
{
namespace
{
constexpr int rowHeight = 22;

// Accepts only an absolute path to a folder that exists now. Everything else becomes an empty
// File, which the constructor takes as "nothing stored". The absolute test comes first because
// juce::File asserts when it is built from a relative path.
juce::File validFolderSetting(const juce::var& value)
{
    const auto text = value.toString();
    if (text.isEmpty() || !juce::File::isAbsolutePath(text))
        return {};
    const juce::File dir(text);
    return dir.isDirectory() ? dir : juce::File();
}

// Eight lower-case hex digits with alpha first: 0xff34363a becomes "ff34363a".
juce::String colourText(juce::Colour c) { return c.toDisplayString(true).toLowerCase(); }
} // namespace

// Only picks the starting folder and does not read it: files stays empty and the step buttons stay
// disabled until updateStatus has run and its listing has come back.
CaptureBrowser::CaptureBrowser(EditorModel& chainA, EditorServices& editorServices)
    : model(chainA), services(editorServices)
{
    list = std::make_unique<List>(*this);
    list->setRowHeight(rowHeight);
    list->setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff0b0c0d));
    list->setColour(juce::ListBox::outlineColourId, juce::Colour(0xff34363a));
    list->setOutlineThickness(1);
    list->setWantsKeyboardFocus(true);
    addAndMakeVisible(*list);

    // The bytes are UTF-8, and juce::String's plain char constructor expects ASCII, so the
    // encoding is named here.
    closeButton.setButtonText(juce::String(juce::CharPointer_UTF8("\xe2\x9c\x95")));
    chooseFolderButton.setTooltip("Choose the folder with your .nam captures (sub-folders too). It is remembered on "
                                  "this computer. Nothing is copied into VIRN.");
    prevButton.setTooltip("Previous capture (or the up / left arrow key)");
    nextButton.setTooltip("Next capture (or the down / right arrow key)");
    keepButton.setTooltip("KEEP: put the capture you are hearing in your rig (Enter does the same)");
    restoreButton.setTooltip("RESTORE: go back to the capture your rig had before you started auditioning");
    closeButton.setTooltip("Close. If you did not press KEEP, your rig goes back to how it was");
    keepButton.getProperties().set("accent", colourText(Palette::amber));

    chooseFolderButton.onClick = [this] { chooseFolder(); };
    prevButton.onClick = [this] { step(-1); };
    nextButton.onClick = [this] { step(1); };
    keepButton.onClick = [this] { keepCapture(); };
    restoreButton.onClick = [this] { restoreRigCapture(); };
    closeButton.onClick = [this] { close(); };
    for (auto* b : { &chooseFolderButton, &prevButton, &nextButton, &keepButton, &restoreButton, &closeButton })
        addAndMakeVisible(*b);
    setWantsKeyboardFocus(true);

    loader = std::make_unique<Loader>(*this, model, aliveToken);
    loader->startThread(juce::Thread::Priority::low);

    folder = validFolderSetting(readUiSetting("userCaptureFolder"));
    // With no usable stored folder, start where the amp's present capture lives, provided that
    // file exists and is not factory content. This guess is not written to the settings.
    if (folder == juce::File())
    {
        const auto amp = model.captures().ampCaptureView();
        const juce::File capture(amp.loaded && juce::File::isAbsolutePath(amp.path) ? amp.path : juce::String());
        if (capture.existsAsFile() && !isFactoryContentFile(Library::Kind::captures, capture))
            folder = capture.getParentDirectory();
    }
    updateEnablement();
}

CaptureBrowser::~CaptureBrowser()
{
    // Cleared first, so that listing answers already queued on the message thread drop themselves.
    // The list then loses its model, which is this object, and both workers are stopped while the
    // members they use still exist. The -1 waits without a time limit for a folder walk to end.
    aliveToken->store(false);
    list->setModel(nullptr);
    loader.reset();
    folderReader.removeAllJobs(true, -1);
    // The panel goes without restoring: a capture being auditioned stays in the rig, which
    // then no longer matches what was loaded or saved.
    if (savedState.valid && hearingFile != juce::File() && !overtaken())
        model.parameters.state.setProperty("rigEdited", true, nullptr);
}

// Changes the folder for this panel only; useChosenFolder also stores it.
void CaptureBrowser::setFolder(const juce::File& newFolder)
{
    folder = newFolder;
    updateStatus();
}

void CaptureBrowser::useChosenFolder(const juce::File& chosen)
{
    folder = chosen;
    // The button promises the folder is remembered: a settings file that cannot be written would
    // lose it at the next start without a word, so the status line says so in place of the count.
    if (writeUiSetting("userCaptureFolder", chosen.getFullPathName()))
        updateStatus();
    else
        updateStatusKeeping(ui::settingsNotWrittenText() + ", so this folder is not remembered for the next start.");
}

// Shows the outcome at once and keeps a copy, because the listing started here ends in
// applyListing, which would otherwise replace it with the capture count.
void CaptureBrowser::updateStatusKeeping(const juce::String& outcome)
{
    outcomeAfterListing = outcome;
    setStatus(outcome);
    updateStatus();
}

void CaptureBrowser::updateStatus()
{
    // The walk runs on the folder worker; the list changes when its answer comes back.
    ++folderReadsPending;
    // The job works on copies. The worker must not read folder, which the message thread may
    // change meanwhile, and applyListing needs to know which folder the answer belongs to.
    const auto listed = folder;
    auto token = aliveToken;
    juce::Component::SafePointer<CaptureBrowser> self(this);
    folderReader.addJob([listed, token, self] {
        FolderListing listing;
        // A missing folder still sends back an empty listing, so the pending count comes down and
        // the button and status text are brought up to date.
        if (listed.isDirectory())
            listing.files = listCapturesIn(listed, maxListed, listing.truncated);
        juce::MessageManager::callAsync([listed, token, self, listing]() mutable {
            // This runs on the message thread, the only place where self is used. The token covers
            // the time in which the destructor is already running but the SafePointer has not yet
            // been cleared.
            if (token->load() && self != nullptr)
                self->applyListing(listed, std::move(listing));
        });
    });
}

void CaptureBrowser::applyListing(const juce::File& listedFolder, FolderListing listing)
{
    // Counted down before the test for an older folder, so dropped answers count too. Choosing A
    // and then B makes 2 pending; A's answer leaves 1 and is dropped, B's leaves 0 and is shown.
    --folderReadsPending;
    if (listedFolder != folder)
        return; // an older folder's answer; the newer one follows
    files = std::move(listing.files);
    truncated = listing.truncated;

    // The row to select is the capture being auditioned or, failing that, the one loaded in the
    // amp. Rows are found again by path, since a new listing may have moved them; letter case is
    // ignored.
    juce::String key = hearingFile.getFullPathName();
    if (key.isEmpty())
    {
        const auto amp = model.captures().ampCaptureView();
        if (amp.loaded)
            key = amp.path;
    }
    selectedRow = -1;
    for (int i = 0; key.isNotEmpty() && i < files.size(); ++i)
        if (files.getReference(i).getFullPathName().equalsIgnoreCase(key))
        {
            selectedRow = i;
            break;
        }
    // The list has to learn the new row count before a row is selected, or a row beyond the old
    // count would be refused.
    list->updateContent();
    if (selectedRow >= 0)
    {
        list->selectRow(selectedRow, false, true);
        list->scrollToEnsureRowIsOnscreen(selectedRow);
    }
    else
    {
        list->deselectAllRows();
    }

    const bool folderExists = folder.isDirectory();
    const auto buttonText = folderExists ? folder.getFileName() : juce::String("CHOOSE FOLDER");
    if (chooseFolderButton.getButtonText() != buttonText)
        chooseFolderButton.setButtonText(buttonText);

    if (folderExists && !files.isEmpty())
        statusText = (truncated ? "First " : "") + juce::String(files.size())
                     + " captures. Click one or use the arrow keys to hear it on the CAPTURE amp.";
    else if (folderExists)
        statusText = "No .nam captures in this folder.";
    else
        statusText = "Choose a folder of your .nam captures. Then click one, or use the arrow keys.";
    // The kept message waits until no folder read is pending, so a later listing cannot overwrite
    // it. The exchange empties it, and the listing after that shows the count again.
    if (outcomeAfterListing.isNotEmpty() && folderReadsPending == 0)
        statusText = std::exchange(outcomeAfterListing, {});
    updateEnablement();
    repaint();
}

// Also refreshes the buttons, so a caller that has just changed savedState or files needs only
// this one call.
void CaptureBrowser::setStatus(const juce::String& text)
{
    statusText = text;
    updateEnablement();
    repaint();
}

void CaptureBrowser::updateEnablement()
{
    // KEEP and RESTORE need a saved rig state; stepping needs only a list that is not empty.
    keepButton.setEnabled(savedState.valid);
    restoreButton.setEnabled(savedState.valid);
    prevButton.setEnabled(!files.isEmpty());
    nextButton.setEnabled(!files.isEmpty());
}

bool CaptureBrowser::slotPlays(const juce::File& file) const
{
    const auto amp = model.captures().ampCaptureView();
    return amp.loaded && amp.path.equalsIgnoreCase(file.getFullPathName());
}

void CaptureBrowser::step(int direction)
{
    const int n = files.size();
    if (n == 0)
        return;
    // Wraps at both ends. With 5 files, back from row 0 gives (0 + 5 - 1) % 5 = 4 and forward from
    // row 4 gives 0; adding n keeps the remainder from going negative. With nothing selected, back
    // starts at the last row and forward at the first.
    int row = 0;
    if (direction < 0)
        row = selectedRow >= 0 ? (selectedRow + n - 1) % n : n - 1;
    else
        row = selectedRow >= 0 ? (selectedRow + 1) % n : 0;
    audition(row);
    // JUCE asserts when a component that is not on screen asks for the keyboard focus.
    if (isShowing())
        list->grabKeyboardFocus();
}

// Returns true only for keys it has used, so the rest travel on to the parent. Ctrl and Alt
// combinations are left alone; Shift is not tested, so Shift with an arrow still steps. Enter is
// not handled here but comes through returnKeyPressed.
bool CaptureBrowser::handleKey(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown())
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
    {
        step(-1);
        return true;
    }
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
    {
        step(1);
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    return false;
}

bool CaptureBrowser::keyPressed(const juce::KeyPress& key) { return handleKey(key); }

// An empty list still reports one row, which paintListBoxItem uses for its "No captures here" or
// "No folder yet" text.
int CaptureBrowser::getNumRows() { return files.size() >= 2 ? files.size() : 1; }

void CaptureBrowser::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    // Takes the focus so that the arrow keys carry on from the clicked row.
    if (isShowing())
        list->grabKeyboardFocus();
    audition(row);
}

void CaptureBrowser::returnKeyPressed(int) { keepCapture(); }

// The path below the chosen folder without its extension: "amps\clean.nam" reads "amps/clean". A
// name that is nothing but ".nam" gives an empty text.
juce::String CaptureBrowser::rowText(const juce::File& file, const juce::File& base)
{
    auto text = file.getRelativePathFrom(base).replaceCharacter('\\', '/');
    if (text.endsWithIgnoreCase(".nam"))
        text = text.length() > 4 ? text.dropLastCharacters(4) : juce::String();
    return text;
}

void CaptureBrowser::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (files.isEmpty())
    {
        if (row != 0)
            return;
        g.setColour(Palette::textDim);
        g.setFont(juce::Font(10.0f));
        g.drawText(folder.isDirectory() ? "No captures here" : "No folder yet",
                   juce::Rectangle<int>(8, 0, width - 10, height), juce::Justification::centredLeft, true);
        return;
    }
    // A ListBox may ask for rows outside the model's range, for instance just after the list has
    // shrunk.
    if (row < 0 || row >= files.size())
        return;
    const auto& file = files.getReference(row);
    // The mark shows what is heard, the selection where the list stands. During an audition only
    // the auditioned file is marked; otherwise it is the file loaded in the amp.
    const bool marked = file == hearingFile || (hearingFile == juce::File() && slotPlays(file));
    const juce::Rectangle<float> band(1.0f, 0.0f, float(width - 2), float(height));
    if (selected || marked)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2b2219), 0.0f, 0.0f, juce::Colour(0xff1e1912), 0.0f,
                                               float(height), false));
        g.fillRect(band);
        if (selected)
        {
            g.setColour(juce::Colour(0x8cffa632));
            g.drawRect(band, 1.0f);
        }
    }
    const float cy = float(height) * 0.5f;
    g.setColour(juce::Colour(0xff0a0a0a));
    g.fillEllipse(7.5f, cy - 4.5f, 9.0f, 9.0f);
    g.setColour(marked ? juce::Colour(0xffffa53a) : juce::Colour(0xff55585c));
    g.drawEllipse(8.0f, cy - 4.0f, 8.0f, 8.0f, 1.0f);
    if (marked)
    {
        g.setColour(juce::Colour(0xffffbf63));
        g.fillEllipse(10.0f, cy - 2.0f, 4.0f, 4.0f);
    }
    g.setFont(juce::Font(10.0f, marked ? juce::Font::bold : juce::Font::plain));
    g.setColour(selected || marked ? juce::Colours::white : juce::Colour(0xffcfd1d4));
    g.drawText(rowText(file, folder), juce::Rectangle<int>(24, 0, width - 30, height), juce::Justification::centredLeft,
               true);
}

void CaptureBrowser::resized()
{
    const int w = getWidth(), h = getHeight();
    closeButton.setBounds(w - 36, 10, 22, 22);
    chooseFolderButton.setBounds(20, 52, w - 40, 26);
    // Of the 196 pixels taken off, 84 are above the list and 112 below, which leaves 8 to the
    // button row at h - 104. The lower limit of 0 avoids a negative height in a very short panel.
    list->setBounds(20, 84, w - 40, juce::jmax(0, h - 196));
    prevButton.setBounds(20, h - 104, 34, 26);
    nextButton.setBounds(58, h - 104, 34, 26);
    restoreButton.setBounds(w - 180, h - 104, 76, 26);
    keepButton.setBounds(w - 96, h - 104, 76, 26);
}

void CaptureBrowser::paint(juce::Graphics& g)
{
    const float w = float(getWidth()), h = float(getHeight());
    const juce::Rectangle<float> area(1.0f, 1.0f, juce::jmax(0.0f, w - 2.0f), juce::jmax(0.0f, h - 2.0f));
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0xcc)));
    // The shadow has the panel's size but sits 6 pixels lower. It is painted first, so the body
    // covers all but its lower edge.
    g.fillRoundedRectangle(1.0f, 7.0f, w - 2.0f, h - 2.0f, 11.0f);

    juce::ColourGradient body(juce::Colour(0xff323335), 1.0f, 1.0f, juce::Colour(0xff18191a), 41.0f, h - 1.0f, false);
    body.addColour(0.55, juce::Colour(0xff1f2022));
    g.setGradientFill(body);
    g.fillRoundedRectangle(area, 9.0f);
    {
        // The clip keeps the fine stripes inside the panel and must end with this block, or the
        // outline and everything after it would be clipped as well.
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(area.toNearestInt());
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x05)));
        for (float y = 1.0f; y < h - 1.0f; y += 1.5f)
            g.fillRect(1.0f, y, w - 2.0f, 0.5f);
    }
    g.setColour(juce::Colour(0xff4a4b4e));
    g.drawRoundedRectangle(area, 9.0f, 1.0f);

    // Three corners only: the close button occupies the fourth, at the top right.
    for (auto screw : { juce::Point<float>(12.0f, 12.0f), juce::Point<float>(w - 12.0f, h - 12.0f),
                        juce::Point<float>(12.0f, h - 12.0f) })
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff9a9ca0), screw.x - 1.5f, screw.y - 2.0f,
                                               juce::Colour(0xff3a3b3d), screw.x + 4.0f, screw.y + 4.0f, true));
        g.fillEllipse(screw.x - 4.0f, screw.y - 4.0f, 8.0f, 8.0f);
        g.setColour(juce::Colour(0xff1a1a1a));
        g.drawLine(screw.x - 2.5f, screw.y - 1.7f, screw.x + 2.5f, screw.y + 1.7f, 1.0f);
    }

    const int iw = getWidth(), ih = getHeight();
    g.setColour(juce::Colour(0xfff0f1f2));
    g.setFont(juce::Font(13.0f, juce::Font::bold).withExtraKerningFactor(0.18f));
    g.drawText("CAPTURE AUDITION", juce::Rectangle<int>(24, 12, iw - 70, 18), juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(0xff8e9094));
    g.setFont(juce::Font(9.0f));
    g.drawText("Try your .nam captures on the CAPTURE amp. Nothing is kept until you press KEEP.",
               juce::Rectangle<int>(24, 30, iw - 40, 14), juce::Justification::centredLeft, true);

    if (isBusy())
    {
        g.setColour(Palette::amber.withAlpha(juce::uint8(0x4c)));
        g.fillEllipse(12.0f, h - 62.0f, 12.0f, 12.0f);
        g.setColour(Palette::amber);
        g.fillEllipse(15.0f, h - 59.0f, 6.0f, 6.0f);
    }
    const bool auditioning = savedState.valid;
    g.setColour(auditioning ? juce::Colour(0xfff5e2c8) : juce::Colour(0xffa9abae));
    g.setFont(juce::Font(9.5f, auditioning ? juce::Font::bold : juce::Font::plain));
    // Up to two lines; text that is still too long is squeezed to no less than 85 per cent of its
    // width before it is shortened.
    g.drawFittedText(statusText, juce::Rectangle<int>(24, ih - 70, iw - 48, 28), juce::Justification::centredLeft, 2,
                     0.85f);
}

void CaptureBrowser::chooseFolder()
{
    const auto start =
        folder.isDirectory() ? folder : juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    // Held in a member because launchAsync returns at once and the chooser must live until its
    // callback has run.
    folderChooser =
        std::make_unique<juce::FileChooser>("Choose the folder with your neural captures", start, juce::String(), true);
    juce::Component::SafePointer<CaptureBrowser> self(this);
    folderChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                               [self](const juce::FileChooser& chooser) {
                                   if (self == nullptr)
                                       return;
                                   const auto chosen = chooser.getResult();
                                   // A cancelled dialog returns an empty File, which is no
                                   // directory, so the present folder and the stored setting stay
                                   // as they are.
                                   if (!chosen.isDirectory())
                                       return;
                                   self->useChosenFolder(chosen);
                               });
}

} // namespace virn::ui
