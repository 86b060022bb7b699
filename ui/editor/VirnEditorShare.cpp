// Sharing a rig with another player and receiving one: the SHARE button's share file, the share
// panel's preset file, link and code, and the import of a pasted code or a share file.
#include "processor/VirnProcessor.h"
#include "rig/ShareTree.h"
#include "storage/BoundedXml.h"
#include "storage/ContentFolders.h"
#include "storage/PlainFile.h"
#include "storage/UserDataStore.h"
#include "storage/UserFolders.h"
#include "storage/WholeFile.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/SharePanel.h"
#include "ui/panels/ShareSheet.h"
#include "ui/widgets/NameDialog.h"
#include "ui/widgets/ShareEllipsis.h"

namespace virn
{

namespace
{
// Goes through fromUTF8 because the middle dot is not ASCII, and juce::String's plain char
// constructor expects ASCII.
const juce::String dot = juce::String::fromUTF8("  \xc2\xb7  ");

// The same three folders serve both directions: makeCurrentShare and shareRigFile pass them when a
// share is built, importShareTree when one is turned back into a rig.
share::FactoryDirs makeFactoryDirs()
{
    return { getFactoryContentDir(Library::Kind::captures), getFactoryContentDir(Library::Kind::irs),
             builtinContentFolder() };
}

// Read from the settings at each call, so a name changed in the panel is used by the next share
// without reopening anything.
juce::String creatorName() { return readUiSetting("shareCreator").toString(); }

// The second part appears only when something was left out: packed 2 and leftOut 1 start with "2
// captures / IRs inside, 1 capture left out", while 0 and 0 give just "factory sounds only".
juce::String shareInfo(int packed, int leftOut)
{
    juce::String info = packed == 0   ? juce::String("factory sounds only")
                        : packed == 1 ? juce::String("1 capture / IR inside")
                                      : juce::String(packed) + " captures / IRs inside";
    if (leftOut >= 1)
        info << ", " << leftOut << (leftOut == 1 ? " capture" : " captures")
             << " left out (its licence doesn't allow passing it on)";
    return info;
}

bool writeText(const juce::File& target, const juce::String& text) { return replaceFileWithText(target, text); }
} // namespace

// Falls back to "My Rig" when there is no rig bar, no rig in it or no name, so the result is never
// empty.
juce::String VirnEditor::shareName() const
{
    return rigBar != nullptr && rigBar->kind != RigKind::none && rigBar->name.isNotEmpty() ? rigBar->name
                                                                                           : juce::String("My Rig");
}

// Builds a new share from the processor's present state at each call. The panel's handlers call it
// on the click, so what they send includes edits made since the panel opened.
juce::ValueTree VirnEditor::makeCurrentShare(const juce::String& name)
{
    return share::makeShare(processorRef.rigs().makeSettledRigTree(name), share::appVersion, creatorName(),
                            makeFactoryDirs());
}

// Builds one share tree and derives the file, the code and the link from it, so they cannot
// differ. The platform's share sheet is tried first; if it reports false, the file's folder is
// revealed and a toast says how to send it.
void VirnEditor::shareRigFile()
{
    if (rigBar == nullptr)
        return;
    const auto name = shareName();
    int packed = 0, leftOut = 0;
    const auto shared = share::makeRigShare(processorRef.rigs().makeSettledRigTree(name), share::appVersion,
                                            creatorName(), makeFactoryDirs(), packed, leftOut);
    // The user's own cache folder: in the shared temporary folder another user could plant the
    // file (or a link in its place) that this player then sends.
    const auto folder = cacheFolder().getChildFile("Share");
    // The parent comes first, since the Share folder is created inside it.
    makePrivateFolder(cacheFolder());
    makePrivateFolder(folder);
    // createLegalFileName drops characters such as a slash, so a rig name cannot lead out of the
    // folder. The same name gives the same path again, and the new share replaces the older file.
    const auto file = folder.getChildFile(juce::File::createLegalFileName(name) + ".virnrig");
    if (!writeText(file, share::treeToXmlText(shared)))
    {
        showToast("Couldn't write " + file.getFullPathName());
        return;
    }
    const auto info = shareInfo(packed, leftOut);
    const auto code = share::encodeShareCode(shared);
    const auto link = share::shareLinkFor(code);
    // An empty link means the code did not fit in one; the code itself is then handed over
    // instead.
    const auto clip = link.isNotEmpty() ? link : code;
    if (platform::showShareSheet(*rigBar, rigBar->getBounds(), file, name, clip))
    {
        showToast("SHARE: " + file.getFileName() + dot + info);
        return;
    }
    // The platform may leave this action empty, and calling an empty std::function would throw.
    if (auto& reveal = platform::shareSheetActions().showFolder)
        reveal(file.getParentDirectory());
    showToast("Saved " + file.getFileName() + " (" + info
              + "). Send it by message or email; double-click or drop it on VIRN to load");
}

// Installs the panel's handlers, then fills in its texts and shows it. The handlers are replaced
// at each opening because they hold the name the rig had at that moment.
void VirnEditor::openShare()
{
    if (sharePanel == nullptr || rigBar == nullptr)
        return;
    const auto name = shareName();
    const auto code = share::encodeShareCode(makeCurrentShare(name));
    // The handlers and the file chooser's answer can run after the editor is gone. The SafePointer
    // then reads as null, which is why they test it before touching anything.
    juce::Component::SafePointer<VirnEditor> safe(this);
    auto& panel = *sharePanel;
    panel.onSaveFile = [safe, name] {
        if (safe == nullptr)
            return;
        const auto proposed = juce::File::getSpecialLocation(juce::File::userDesktopDirectory)
                                  .getChildFile(juce::File::createLegalFileName(name) + ".virnpreset");
        safe->chooseSave("Save VIRN preset file", proposed, [safe, name](const juce::File& chosen) {
            if (safe == nullptr)
                return;
            const auto target = withNameExtension(chosen, ".virnpreset");
            // Holds copies of its values because it may run later, from the replace dialog's
            // answer, when this callback has long returned.
            auto write = [safe, name, target] {
                if (safe == nullptr)
                    return;
                const bool ok = writeText(target, share::treeToXmlText(safe->makeCurrentShare(name)));
                // Tested only after the write: the file is wanted even when there is no panel left
                // to show the result.
                if (safe->sharePanel == nullptr)
                    return;
                safe->sharePanel->message = ok ? "Saved " + target.getFileName() + ": send it by AirDrop, text or email"
                                               : "Couldn't write " + target.getFullPathName();
                safe->sharePanel->repaint();
            };
            // The chooser asked about the name as typed; another file the new extension names
            // is asked about here.
            if (target != chosen && target.exists())
            {
                safe->nameDialog->ask("REPLACE FILE?", "\"" + target.getFileName() + "\" already exists. Replace it?",
                                      {}, false, "REPLACE", true, [write](const juce::String&) { write(); });
                return;
            }
            write();
        });
    };
    panel.onCopyLink = [safe, name] {
        if (safe == nullptr || safe->sharePanel == nullptr)
            return;
        const auto link = share::shareLinkFor(share::encodeShareCode(safe->makeCurrentShare(name)));
        if (link.isEmpty())
            safe->sharePanel->message =
                "This preset has your own IRs inside, too big for a link. Use Save preset file and send the file.";
        else
        {
            if (auto& copy = platform::shareSheetActions().copyText)
                copy(link);
            safe->sharePanel->message =
                "Link copied. It opens a page with the code and the preset file; in VIRN 1.60 paste it into IMPORT.";
        }
        safe->sharePanel->repaint();
    };
    panel.onCopyCode = [safe, name] {
        if (safe == nullptr || safe->sharePanel == nullptr)
            return;
        const auto shareCode = share::encodeShareCode(safe->makeCurrentShare(name));
        if (auto& copy = platform::shareSheetActions().copyText)
            copy(shareCode);
        safe->sharePanel->message = "Code copied (" + juce::String(shareCode.length())
                                    + " characters). Paste it in a message; the other player pastes it into IMPORT.";
        safe->sharePanel->repaint();
    };
    panel.onImport = [safe](const juce::String& text) {
        if (safe != nullptr)
            safe->importPastedShare(text);
    };
    // The name is stored even if the editor is gone; only the failure toast needs it.
    panel.onCreatorChanged = [safe](const juce::String& creator) {
        if (!writeUiSetting("shareCreator", creator) && safe != nullptr)
            safe->showToast("Couldn't store the creator name in " + userDataDir().getFullPathName());
    };
    panel.setBounds(0, 0, 1280, logicalHeight);
    const auto link = share::shareLinkFor(code);
    // Rounded to the nearest KB by integer division: 1535 characters give 1 KB, 1536 give 2 KB,
    // and fewer than 512 show as 0 KB.
    panel.codeText = ui::ellipsizeText(code, 16) + "  " + juce::String((code.length() + 512) / 1024) + " KB";
    panel.linkText = link.isEmpty() ? juce::String("Too big for a link (your own IRs inside): use the file")
                                    : ui::ellipsizeText(link.fromFirstOccurrenceOf("https://", false, false), 34);
    const auto bar = rigBar->getBounds();
    panel.anchor = { bar.getX() + bar.getWidth() - 96, bar.getY() + 2, 62, 20 };
    panel.presetName = name;
    // Clears the message of an earlier opening, which would otherwise seem to belong to this rig.
    panel.message = {};
    panel.setCreatorText(creatorName());
    panel.codeEditor.clear(); // setText also drops the undo history
    panel.resized();
    panel.setVisible(true);
    panel.toFront(true);
    // JUCE asserts when a component that is not on screen asks for the focus.
    if (panel.isShowing())
        panel.grabKeyboardFocus();
}

// Where messages go is settled before the import starts: into the panel if the player pasted
// there, otherwise into a toast.
void VirnEditor::importPastedShare(const juce::String& text)
{
    const auto result = share::readPastedShare(text);
    const bool panelShown = sharePanel != nullptr && sharePanel->isVisible();
    auto report = [this, panelShown](const juce::String& message) {
        if (panelShown)
        {
            sharePanel->message = message;
            sharePanel->repaint();
        }
        else
            showToast(message);
    };
    finishShareImport(result, report);
}

// A reading failure is not reported here: its reason travels in why to validateShare, and
// finishShareImport reports the outcome.
void VirnEditor::importShare(const juce::File& file)
{
    juce::String why;
    auto xml = readBoundedXmlFile(file, why);
    finishShareImport(share::validateShare(std::move(xml), why),
                      [this](const juce::String& message) { showToast(message); });
}

// Both roads in (a pasted code, a file): a share that was refused or did not import is reported
// where the road reports; one that imported closes the share panel.
void VirnEditor::finishShareImport(const share::ShareReadResult& result,
                                   const std::function<void(const juce::String&)>& report)
{
    // Both tests are needed: a result can carry no error text and still hold no valid tree, and
    // then the general message is used.
    if (result.error.isNotEmpty() || !result.tree.isValid())
    {
        report(result.error.isNotEmpty() ? result.error : juce::String("That isn't a VIRN preset."));
        return;
    }
    const auto error = importShareTree(result.tree);
    if (error.isNotEmpty())
        report(error);
    else if (sharePanel != nullptr)
        sharePanel->setVisible(false);
}

// Returns the text of what went wrong, or an empty string on success, which finishShareImport
// takes as the sign to close the panel.
juce::String VirnEditor::importShareTree(const juce::ValueTree& shared)
{
    if (rigBar == nullptr)
        return "That isn't a VIRN preset.";
    const auto creator = shared.getProperty("creator").toString();
    return rigBar->importSharedPreset(share::rigFromShare(shared, makeFactoryDirs()), creator);
}

} // namespace virn
