// The name dialog, the share panel and the editor's share actions on a real editor: what each
// shows, where its parts sit, and what a click, a key or a paste does.
#include "rig/ShareTree.h"
#include "storage/UserDataStore.h"
#include "storage/UserFolders.h"
#include "support/FileSizeLimit.h"
#include "support/TempUserFolder.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/PageTestSupport.h"
#include "ui/look/Palette.h"
#include "ui/panels/SharePanel.h"
#include "ui/panels/ShareSheet.h"
#include "ui/widgets/NameDialog.h"
#include "ui/widgets/ShareEllipsis.h"

#include <gtest/gtest.h>

namespace virn::test
{
namespace
{

// Renders a component into an ARGB image that starts fully transparent, so a pixel's alpha tells
// what the component itself painted there. Coordinates read from the image must be multiplied by
// the same scale: the point (10, 10) is pixel (20, 20) at scale 2.
juce::Image snapshot(juce::Component& c, float scale)
{
    juce::Image image(juce::Image::ARGB, int(float(c.getWidth()) * scale), int(float(c.getHeight()) * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    c.paintEntireComponent(g, true);
    return image;
}

juce::KeyPress key(int code, juce::ModifierKeys mods = {}) { return juce::KeyPress(code, mods, 0); }

TEST(NameDialog, AsksNamesAndConfirmationsAndAnswersOnce)
{
    ui::NameDialog dialog;
    dialog.setBounds(0, 0, 1280, 840);
    juce::StringArray answers;
    dialog.ask("SAVE RIG AS", "Name this rig:", "   ", true, "SAVE", false,
               [&](const juce::String& t) { answers.add(t); });
    // The button's colour is read from its "accent" property, an ARGB hex string. A plain question
    // gives ffffae42; the later question asked with a true last flag gives ffff5f32.
    EXPECT_EQ(dialog.saveButton.getProperties()["accent"].toString(), "ffffae42");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "blanks only: stays open";
    dialog.field.setText("  My Lead ");
    // Return answers just as accept() does, and the answer arrives trimmed: "  My Lead " becomes
    // "My Lead".
    EXPECT_TRUE(dialog.keyPressed(key(juce::KeyPress::returnKey)));
    EXPECT_EQ(answers, juce::StringArray("My Lead"));
    EXPECT_FALSE(dialog.isVisible());

    dialog.ask("A", "b", "x", true, "OK", false, [&](const juce::String&) { answers.add("old"); });
    // Only a bare Escape cancels. With Shift held the key is not taken and the question stays open
    // for the next line.
    EXPECT_FALSE(dialog.keyPressed(key(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE(dialog.keyPressed(key(juce::KeyPress::escapeKey)));
    dialog.ask("A", "b", "x", true, "OK", false, [&](const juce::String&) { answers.add("new"); });
    // Accepting the second question must run its own callback only. Had the cancelled one been
    // kept, "old" would appear in the list.
    dialog.accept();
    EXPECT_EQ(answers, juce::StringArray({ "My Lead", "new" })) << "a cancelled question never answers";

    // An answer may ask the next question: the box was hidden before the call.
    dialog.ask("FIRST", "", "a", true, "OK", false, [&](const juce::String&) {
        dialog.ask("REPLACE RIG?", "Sure?", {}, false, "REPLACE", true,
                   [&](const juce::String&) { answers.add("yes"); });
    });
    dialog.accept();
    // Hiding the box after the callback instead of before it would take the second question off
    // the screen along with the first.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.title, "REPLACE RIG?");
    EXPECT_FALSE(dialog.field.isVisible());
    EXPECT_EQ(dialog.saveButton.getProperties()["accent"].toString(), "ffff5f32");
    // For a confirmation 168 px high, centred 60 px above the middle of the 840 px canvas, the top
    // is 420 - 60 - 84 = 276 and the bottom 444. The button starts 58 px above that, at 386.
    EXPECT_EQ(dialog.saveButton.getY(), juce::roundToInt(840 / 2 - 60 - 168 / 2 + 168 - 58));
    // A confirmation has no field, so the rule that blanks are refused must not apply here: the
    // empty text is accepted and the callback runs.
    dialog.accept();
    EXPECT_EQ(answers[2], "yes");
}

TEST(NameDialog, PaintsPanelTitleAndWellAtScaleOneAndTwo)
{
    ui::NameDialog dialog;
    dialog.setBounds(0, 0, 1280, 840);
    for (const bool confirmation : { false, true })
    {
        // The flag goes in twice: inverted as "has a text field" and straight as the flag that
        // picks the accent. The second pass asks over the still open first question, and the empty
        // callback is never called because nothing is accepted.
        dialog.ask(juce::String::repeatedString("W", 2), "prompt", "", !confirmation, "OK", confirmation, {});
        const auto panel = ui::NameDialog::panelBounds(1280, 840, !confirmation);
        EXPECT_EQ(panel.getHeight(), confirmation ? 168.0f : 196.0f);
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = snapshot(dialog, scale);
            // This point is outside the panel, so over the transparent image its alpha is that of
            // the backdrop alone: 0x8c, or 140 of 255.
            const auto dim = image.getPixelAt(int(10 * scale), int(10 * scale));
            EXPECT_NEAR(dim.getAlpha(), 0x8c, 2) << "the dimmed backdrop, scale " << scale;
            // An offset of 150 px down stays inside both panel heights, 168 and 196, so one probe
            // serves both kinds of question.
            const auto inPanel = image.getPixelAt(int((panel.getX() + 220) * scale), int((panel.getY() + 150) * scale));
            EXPECT_GT(inPanel.getAlpha(), 0x8c + 40) << "the plate lies over the dimmed canvas, scale " << scale;
        }
    }
}

TEST(SharePanel, CardSitsUnderTheShareButtonAndRowsTakeTheirClicks)
{
    ui::SharePanel panel;
    panel.setBounds(0, 0, 1280, 840);
    panel.anchor = { 1032, 2, 62, 20 };
    // Assigning the anchor moves nothing by itself; resized() works out the card from it.
    panel.resized();
    // The card's top is 10 px under the button's bottom (2 + 20 + 10 = 32), and its right edge,
    // 774 + 360 = 1134, is 40 px past the button's right edge at 1094.
    EXPECT_EQ(panel.card, juce::Rectangle<float>(774, 32, 360, 518));
    // A 300 px wide canvas cannot hold the 360 px card, so the left and top margins win and the
    // card runs over the right and bottom.
    EXPECT_EQ(ui::SharePanel::cardFor(300, 400, { 1032, 2, 62, 20 }).getPosition(), juce::Point<float>(8, 8))
        << "never closer than 8 px to the left or top";
    int saves = 0, links = 0, codes = 0;
    panel.onSaveFile = [&] { ++saves; };
    panel.onCopyLink = [&] { ++links; };
    panel.onCopyCode = [&] { ++codes; };
    // Rows are inset 16 px from the card's sides: x runs from 774 + 16 = 790 up to, but not
    // including, 1134 - 16 = 1118. Hence 790 and 1117 hit while 789 and 1118 miss. A miss, or the
    // gap at y 210, gives -1.
    const struct
    {
        float x, y;
        int row;
    } rows[] = { { 790, 150, 0 },  { 790, 230, 1 },  { 1117, 300, 2 },
                 { 790, 210, -1 }, { 789, 150, -1 }, { 1118, 150, -1 } };
    for (const auto& row : rows)
        EXPECT_EQ(panel.rowAt({ row.x, row.y }), row.row) << row.x << "," << row.y;

    panel.setVisible(true);
    // Calls mouseUp directly with a hand-made event, so no window is needed. No mouseDown comes
    // first: the panel acts on the release.
    auto click = [&](float x, float y) {
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &panel, &panel, juce::Time::getCurrentTime(),
                                 { x, y }, juce::Time::getCurrentTime(), 1, false);
        panel.mouseUp(e);
    };
    click(790, 150);
    click(790, 230);
    click(790, 300);
    click(790, 210); // the gap between rows
    // Each counter has its own decimal digit, so 111 means one call of each callback. A call from
    // the click in the gap would change the sum.
    EXPECT_EQ(saves + links * 10 + codes * 100, 111);
    // This point lies inside the anchor (x 1032 to 1094, y 2 to 22) but above the card, so the
    // button's area has to be exempt from closing on a click outside the card.
    click(1040, 10);
    EXPECT_TRUE(panel.isVisible()) << "a click on the SHARE button leaves it open";
    click(100, 600);
    EXPECT_FALSE(panel.isVisible());
    panel.setVisible(true);
    EXPECT_TRUE(panel.keyPressed(key(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel.isVisible());
}

TEST(SharePanel, TheCreatorNameIsReportedOnceTypingPausesNotPerKeystroke)
{
    ui::SharePanel panel;
    juce::StringArray reports;
    panel.onCreatorChanged = [&](const juce::String& t) { reports.add(t); };
    // Filling in the name from code must not count as typing; "Kim" never appears among the
    // reports.
    panel.setCreatorText("Kim");
    for (const auto* typed : { "K", "Ki", " Kim ", "  Kim Lee  " })
        panel.creatorEditor.setText(typed, true);
    // The message loop has not run since the texts were set, so nothing may be reported
    // synchronously from a change.
    EXPECT_TRUE(reports.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, juce::StringArray("Kim Lee")) << "trimmed, blanks inside kept, once";
    panel.setVisible(true);
    panel.creatorEditor.setText("Jo", true);
    // The editor delivers its change message through the message loop. The loop has to run until
    // the panel knows of the change, yet stop before the typing pause is over, or there would be
    // nothing pending to test.
    ASSERT_TRUE(pumpUntil([&] { return panel.creatorChangePending(); }));
    panel.setVisible(false);
    // Checked without running the loop again, so hiding the panel must report the pending name at
    // once.
    EXPECT_EQ(reports[1], "Jo") << "closing the panel reports what is pending";
}

// A real editor in a temporary user folder, with the clipboard and folder-showing actions recorded
// instead of performed. Member order matters: the folder is made before the processor and the
// editor and outlives both, and the editor holds on to the processor.
struct ShareFixture
{
    TempUserFolder folder;
    VirnProcessor processor { false };
    RecordingEditor r { processor };
    juce::StringArray clipboard;
    juce::Array<juce::File> shown;
    // Copied before the constructor's body puts in the recording actions, so the destructor can
    // restore the previous ones.
    platform::ShareSheetActions saved = platform::shareSheetActions();

    ShareFixture()
    {
        // Both lambdas hold this fixture's address in process-wide state. They must be gone before
        // its members are, which the destructor ensures, since its body runs before any member is
        // destroyed.
        platform::shareSheetActions() = { [this](const juce::String& t) { clipboard.add(t); },
                                          [this](const juce::File& f) { shown.add(f); } };
        // Some tests set the bar's kind and name by hand and then run the message loop; with the
        // timer stopped no tick of the bar comes in between.
        r.editor.rigBar->stopTimer();
    }
    ~ShareFixture() { platform::shareSheetActions() = saved; }
};

TEST(ShareActions, OpenShareFillsThePanelAndItsActionsCopyAndImport)
{
    ShareFixture f;
    auto& panel = *f.r.editor.sharePanel;
    // Written before openShare(), which fills the creator field from this setting.
    writeUiSetting("shareCreator", "Kim");
    f.r.editor.rigBar->kind = RigKind::none;
    f.r.editor.openShare();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.presetName, "My Rig");
    EXPECT_EQ(panel.creatorEditor.getText(), "Kim");
    EXPECT_EQ(panel.anchor, juce::Rectangle<int>(1032, 2, 62, 20));
    EXPECT_EQ(panel.card.getPosition(), juce::Point<float>(774, 32));
    // Encoded separately from the panel's own code and then compared with what it copies, so the
    // same rig must encode to the same text each time.
    const auto code = share::encodeShareCode(f.r.editor.makeCurrentShare("My Rig"));
    // Adding 512 before the division rounds to the nearest KB: 1500 characters show as 1 KB, 1600
    // as 2 KB.
    EXPECT_EQ(panel.codeText, ui::ellipsizeText(code, 16) + "  " + juce::String((code.length() + 512) / 1024) + " KB");
    EXPECT_TRUE(panel.linkText.startsWith(juce::String(share::shareSiteHost) + "/p/VRN1-"));

    panel.onCopyCode();
    EXPECT_EQ(f.clipboard[0], code);
    EXPECT_EQ(panel.message, "Code copied (" + juce::String(code.length())
                                 + " characters). Paste it in a message; the other player pastes it into IMPORT.");
    panel.onCopyLink();
    EXPECT_EQ(f.clipboard[1], share::shareLinkPrefix() + code);

    panel.onImport("hello");
    EXPECT_EQ(panel.message, "Paste a VIRN code (VRN1-...) or an " + juce::String(share::shareSiteHost) + "/p/ link.");
    EXPECT_TRUE(panel.isVisible()) << "a failed import keeps the panel open";
    // The link stands in the middle of a sentence, so the import has to find the code among the
    // words around it.
    panel.codeEditor.setText("look: " + share::shareLinkPrefix() + code + " enjoy", false);
    panel.importButton.triggerClick();
    // triggerClick() only posts the click, so the loop must run before the import happens. The
    // panel closing is the sign that it succeeded.
    ASSERT_TRUE(pumpUntil([&] { return !panel.isVisible(); }));
    EXPECT_EQ(f.r.editor.statusText, "Imported \"My Rig\" by Kim");
    EXPECT_EQ(f.r.editor.rigBar->kind, RigKind::user);
    // The import also stores the rig in the player's rigs folder, under the name it carried.
    EXPECT_TRUE(loadPresetTree(rigsDir(), "My Rig", ".virnrig").isValid());
}

// The code of a rig with the player's own IR inside runs to megabytes. Pasted into the IMPORT
// field it must not make the panel crash when it paints (the framework's text drawing breaks on
// a line millions of pixels wide), and IMPORT must bring in the whole code; pasted into the
// creator field by mistake, it must not break the panel either.
TEST(ShareActions, ACodeOfMegabytesPastesPaintsAndImports)
{
    ShareFixture f;
    auto& panel = *f.r.editor.sharePanel;
    f.r.editor.openShare();
    auto share = f.r.editor.makeCurrentShare("Big Room");
    juce::MemoryBlock ir(1500000);
    juce::Random random(7);
    // Random bytes do not compress, so the code stays long however it is packed, and the fixed
    // seed gives the same bytes on each run.
    random.fillBitsRandomly(ir.getData(), ir.getSize());
    juce::ValueTree embed("EMBED"), entry("FILE");
    entry.setProperty("path", "/elsewhere/room.wav", nullptr);
    entry.setProperty("name", "room.wav", nullptr);
    entry.setProperty("data", ir.toBase64Encoding(), nullptr);
    embed.appendChild(entry, nullptr);
    // A ValueTree is a handle to shared data: appending to the child returned here changes the
    // share itself.
    share.getChildWithName("VIRN_RIG").appendChild(embed, nullptr);
    const auto code = share::encodeShareCode(share);
    ASSERT_GT(code.length(), 1500000);

    // A paste in the text editor goes through this same call, so no clipboard is needed.
    panel.codeEditor.insertTextAtCaret(code);
    EXPECT_LT(panel.codeEditor.getText().length(), 100000) << "the field shows the paste's start, not all of it";
    // What matters is that painting returns at all; the validity check merely uses the result.
    EXPECT_TRUE(snapshot(panel, 1.0f).isValid());
    panel.importButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return !panel.isVisible(); })) << panel.message;
    EXPECT_EQ(f.r.editor.statusText, "Imported \"Big Room\" with 1 capture / IR");

    f.r.editor.openShare();
    panel.creatorEditor.insertTextAtCaret(code);
    EXPECT_LT(panel.creatorEditor.getText().length(), 100000);
    EXPECT_TRUE(snapshot(panel, 1.0f).isValid());

    // A code without a break in it, typed on past the field's length, is held whole with what was
    // typed at the caret, and the field shows only its summary.
    panel.codeEditor.setText({}, false);
    // Fills the field exactly to its limit, so the four letters typed next are what take it over.
    const auto word = juce::String::repeatedString("A", ui::CodePasteField::maxShownChars);
    panel.codeEditor.insertTextAtCaret(word);
    panel.codeEditor.insertTextAtCaret("BBBB");
    EXPECT_LE(panel.codeEditor.getText().length(), ui::CodePasteField::maxShownChars);
    EXPECT_TRUE(panel.codeEditor.pastedText() == word + "BBBB") << "the typing joins the code where the caret is";
    // By now the field shows a summary of a longer code, so this text starts afresh, whereas
    // "BBBB" joined the code before it.
    panel.codeEditor.insertTextAtCaret("CODE");
    EXPECT_EQ(panel.codeEditor.getText(), "CODE") << "a new paste replaces the one held";
}

TEST(ShareActions, TheShareButtonWritesTheShareFileAndSaysWhatItHolds)
{
    ShareFixture f;
    f.r.editor.rigBar->kind = RigKind::none;
    f.r.editor.shareRigFile();
    const auto file = cacheFolder().getChildFile("Share/My Rig.virnrig");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(isPrivateFolder(file.getParentDirectory())) << "not a folder where others can plant the file";
    EXPECT_TRUE(share::validateShare(juce::parseXML(file)).error.isEmpty());
    // No window here: the sheet is not offered, the folder is shown and the line says so.
    EXPECT_TRUE(f.r.editor.statusText.startsWith("Saved My Rig.virnrig ("));
    EXPECT_TRUE(
        f.r.editor.statusText.endsWith("). Send it by message or email; double-click or drop it on VIRN to load"));
    ASSERT_EQ(f.shown.size(), 1);
    EXPECT_EQ(f.shown[0], file.getParentDirectory());

    // A disk that takes only the start of it: the line says so and the file there stays whole.
    const auto before = file.loadFileAsString();
    {
        // Half the file's length makes the write fail partway. The limit ends with the block,
        // before the file is read again and imported.
        FileSizeLimit limit(rlim_t(before.length() / 2));
        f.r.editor.shareRigFile();
    }
    EXPECT_EQ(f.r.editor.statusText, "Couldn't write " + file.getFullPathName());
    // The old content survives a failed write, so the share file must not be overwritten in place.
    EXPECT_EQ(file.loadFileAsString(), before);
    EXPECT_EQ(f.shown.size(), 1) << "no folder is shown for a file that was not written";

    f.r.editor.importShare(file);
    EXPECT_TRUE(f.r.editor.statusText.startsWith("Imported \"My Rig\"")) << f.r.editor.statusText;
    // The minimum version, 9.0, is above the running one, so the import must stop with the advice
    // to update rather than complain about the empty rig.
    const auto junk =
        f.folder.writeText("x.virnpreset", "<VIRN_SHARE shareFmt=\"3\" minVersion=\"9.0\"><VIRN_RIG/></VIRN_SHARE>");
    f.r.editor.importShare(junk);
    EXPECT_EQ(f.r.editor.statusText,
              "This preset was made with a newer VIRN (9.0 or later). Update VIRN to open this preset.");
}

// A rig whose name has full stops in it shares under the whole name, so that "Crunch Mk.I" and
// "Crunch Mk.II" are two share files and each reads back as the rig it was.
TEST(ShareActions, TheShareFileKeepsTheWholeNameOfTheRig)
{
    ShareFixture f;
    auto& bar = *f.r.editor.rigBar;
    // Both names have a full stop near the end. Replacing what follows it with the extension would
    // turn each into "Crunch Mk.virnrig", and the second share would overwrite the first.
    for (const auto* rigName : { "Crunch Mk.I", "Crunch Mk.II" })
    {
        SCOPED_TRACE(rigName);
        bar.kind = RigKind::user;
        bar.name = rigName;
        f.r.editor.shareRigFile();
        const auto shared = cacheFolder().getChildFile("Share").getChildFile(juce::String(rigName) + ".virnrig");
        ASSERT_TRUE(shared.existsAsFile());
        EXPECT_EQ(share::rigFromShare(share::validateShare(juce::parseXML(shared)).tree, {}).getProperty("name"),
                  juce::var(rigName));
    }
    // Counts the files on disk: two names must leave exactly two files, with no extra one
    // beginning the same way.
    EXPECT_EQ(cacheFolder().getChildFile("Share").getNumberOfChildFiles(juce::File::findFiles, "Crunch Mk*"), 2);
}

TEST(ShareActions, RigBarAndSharePanelScreenshots)
{
    ShareFixture f;
    f.r.editor.openShare();
    auto& panel = *f.r.editor.sharePanel;
    // Set by hand so that the picture includes the message line without a copy being made.
    panel.message = "Link copied.";
    for (auto [component, name] :
         { std::pair<juce::Component*, const char*> { f.r.editor.rigBar.get(), "ui-rig-bar.png" },
           std::pair<juce::Component*, const char*> { &panel, "ui-share-panel.png" } })
    {
        const auto image = snapshot(*component, 2.0f);
        EXPECT_TRUE(writeBuildPicture(image, name));
    }
    // Taken again at scale 1, where the panel's coordinates are the image's pixels.
    const auto image = snapshot(panel, 1.0f);
    EXPECT_EQ(image.getPixelAt(774 + 180, 32 + 10), juce::Colour(0xff1e1f23)) << "the card";
    // The first row begins 118 px below the card's top, at y 150; the probe is 3 px into it and 20
    // px in from its left edge at 790.
    EXPECT_EQ(image.getPixelAt(774 + 16 + 20, 32 + 118 + 3), juce::Colour(0xff26272c)) << "a row";
}

} // namespace
} // namespace virn::test
