// The name question, the setlist arrows and the share panel's paste field used as a player uses
// them: the editor in a real window on the test's Xvfb, clicks and keys sent through the window's
// peer, rigs and settings written by the test into a user folder of its own.
#include <gtest/gtest.h>

#include "processor/UpdateVersion.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "rig/Setlist.h"
#include "rig/ShareTree.h"
#include "storage/PresetFiles.h"
#include "storage/UserDataStore.h"
#include "support/ComponentSearch.h"
#include "support/MessageLoop.h"
#include "support/TempUserFolder.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/SharePanel.h"
#include "ui/panels/ShareSheet.h"
#include "ui/rigbar/RigBar.h"
#include "ui/widgets/NameDialog.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

struct SetlistWindow
{
    SetlistWindow()
    {
        // This version's notes count as read: the card would come up over the questions.
        writeUiSetting("whatsNewSeen", update::currentVersion());
        for (const auto* name : { "Alpha", "Bravo", "Charlie" })
            EXPECT_EQ(savePresetTree(rigsDir(), name, ".virnrig", processor.rigs().makeRigTree(name), false), "");
        editor = std::make_unique<VirnEditor>(processor);
        test::showInTestWindow(*editor);
        // The window takes the display's focus in its first moments: that settles before a
        // question is asked, or the focus it gives the window would be taken from the question.
        editor->getPeer()->grabFocus();
        // The window's gain of focus gives it to the editor: until then no component holds it.
        pumpUntil([&] { return editor->hasKeyboardFocus(true); }, 2000);
        runLoopFor(300);
    }
    ~SetlistWindow() { test::closeTestWindow(*editor); }

    juce::ComponentPeer& peer() { return *editor->getPeer(); }
    ui::RigBar& bar() { return *editor->rigBar; }
    ui::NameDialog& dialog() { return *editor->nameDialog; }

    void click(juce::Component& c, juce::Point<float> local)
    {
        test::sendClick(peer(), peer().getComponent().getLocalPoint(&c, local));
    }
    void clickZone(ui::RigBar::Zone zone) { click(bar(), ui::RigBar::zoneArea(zone, bar().getWidth()).getCentre()); }
    bool key(const juce::KeyPress& k)
    {
        const bool used = peer().handleKeyPress(k);
        runLoopFor(10);
        return used;
    }
    // A key meant for a component that should hold the focus. Under Xvfb, with no window manager,
    // the display's late word that the window has the focus makes the framework hand the focus
    // to the window's own component; a player's window had it long before. The component that
    // held it takes it back for the key.
    bool key(const juce::KeyPress& k, juce::Component& into)
    {
        if (!into.hasKeyboardFocus(false))
            into.grabKeyboardFocus();
        return key(k);
    }
    void type(const juce::String& text, juce::Component& into)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
            key(juce::KeyPress(int(*p), {}, *p), into);
    }
    void shoot(const juce::String& name) { test::saveScreenshot(*editor, name); }

    test::TempUserFolder folder;
    VirnProcessor processor { false };
    std::unique_ptr<VirnEditor> editor;
};

const juce::KeyPress returnKey(juce::KeyPress::returnKey, {}, '\r');
const juce::KeyPress escapeKey(juce::KeyPress::escapeKey);

TEST(SetlistShareWindow, TheNameQuestionTakesWhatIsTypedAndKeepsFilesInTheRigsFolder)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    SetlistWindow w;
    auto& bar = w.bar();
    auto& dialog = w.dialog();
    ASSERT_TRUE(w.bar().loadUser("Alpha"));
    ASSERT_TRUE(pumpUntil([&] { return bar.baselineRig.isValid(); }, 60000));

    struct Case
    {
        const char* typed;
        const char* savedAs; // nullptr: the question stays open
    };
    const std::vector<Case> cases {
        { "", nullptr },
        { "     ", nullptr },
        { "  Lead  ", "Lead" },
        { "../../outside", "../../outside" },
        { "a/b\\c:d", "a/b\\c:d" },
        { "CON", "CON" },
        { ".hidden", ".hidden" },
        { "Gr\xc3\xbc\xc3\x9f \xe2\x99\xab \xf0\x9f\x8e\xb8", "Gr\xc3\xbc\xc3\x9f \xe2\x99\xab \xf0\x9f\x8e\xb8" },
    };
    for (const auto& c : cases)
    {
        const auto typed = juce::String::fromUTF8(c.typed);
        SCOPED_TRACE("typed \"" + typed + "\"");
        bar.saveAs();
        ASSERT_TRUE(dialog.isVisible());
        ASSERT_TRUE(dialog.field.hasKeyboardFocus(false)) << "the field takes the keys at once";
        w.key(juce::KeyPress(juce::KeyPress::deleteKey), dialog.field); // the proposed name is selected
        w.type(typed, dialog.field);
        EXPECT_EQ(dialog.field.getText(), typed);
        w.key(returnKey, dialog.field);
        if (c.savedAs == nullptr)
        {
            EXPECT_TRUE(dialog.isVisible());
            w.key(escapeKey, dialog.field);
            EXPECT_FALSE(dialog.isVisible());
            continue;
        }
        EXPECT_FALSE(dialog.isVisible());
        const auto expected = juce::String::fromUTF8(c.savedAs);
        EXPECT_EQ(bar.name, expected);
        EXPECT_TRUE(listPresetNames(rigsDir(), ".virnrig").contains(expected));
        for (const auto& f : w.folder.dir.findChildFiles(juce::File::findFiles, true, "*.virnrig"))
            EXPECT_EQ(f.getParentDirectory(), rigsDir()) << f.getFullPathName();
    }

    // A name longer than the field takes is cut there, and its rig reloads under that name.
    bar.saveAs();
    w.key(juce::KeyPress(juce::KeyPress::deleteKey), dialog.field);
    w.type(juce::String::repeatedString("x", 300), dialog.field);
    EXPECT_EQ(dialog.field.getText().length(), 256);
    w.key(returnKey, dialog.field);
    ASSERT_FALSE(dialog.isVisible());
    const auto longName = juce::String::repeatedString("x", 256);
    EXPECT_EQ(bar.name, longName);
    ASSERT_TRUE(bar.loadUser("Alpha"));
    ASSERT_TRUE(bar.loadUser(longName));
    EXPECT_EQ(bar.name, longName);

    // A name there is already asks; Escape keeps the file as it was, and the arrows under the
    // question are not reached by a click.
    const auto before = rigsDir().getChildFile("Bravo.virnrig").loadFileAsString();
    bar.saveAs();
    w.key(juce::KeyPress(juce::KeyPress::deleteKey), dialog.field);
    w.type("Bravo", dialog.field);
    w.key(returnKey, dialog.field);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.title, "REPLACE RIG?");
    w.shoot("setlist-window-replace-question");
    const auto nameBefore = bar.name;
    w.clickZone(ui::RigBar::Zone::Next);
    EXPECT_EQ(bar.name, nameBefore) << "a click outside the question does nothing";
    EXPECT_TRUE(dialog.isVisible());
    w.key(escapeKey, dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rigsDir().getChildFile("Bravo.virnrig").loadFileAsString(), before);
}

TEST(SetlistShareWindow, TheArrowsStepThroughAStoredSetlistHoweverItWasWritten)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    SetlistWindow w;
    auto& bar = w.bar();
    ASSERT_TRUE(bar.loadUser("Alpha"));
    ASSERT_TRUE(pumpUntil([&] { return bar.baselineRig.isValid(); }, 60000));
    const auto settings = userDataDir().getChildFile("ui-settings.json");
    const juce::String chugs = factoryRigs()[0].name;

    struct Case
    {
        const char* what;
        juce::String json;                 // the whole settings file
        std::vector<juce::String> visited; // the rig names the next arrow goes to from Alpha
    };
    const auto str = [](const juce::String& s) { return juce::JSON::toString(juce::var(s)); };
    const std::vector<juce::String> everyRig; // empty: the arrows step through every rig
    const std::vector<Case> cases {
        { "plain", "{\"setlist\":" + str("2|Alpha\n2|Bravo\n2|Charlie") + "}", { "Bravo", "Charlie", "Alpha" } },
        { "duplicates and missing entries",
          "{\"setlist\":" + str("2|Alpha\n2|Gone\n2|Bravo\n2|Bravo\n2|\n|Charlie\n2Charlie") + "}",
          { "Bravo", "Bravo", "Alpha" } },
        { "signs and blanks before the kind",
          "{\"setlist\":" + str("  +2|Alpha\r\n -0|Bravo\r\n 2|Charlie") + "}",
          { "Charlie", "Alpha" } },
        { "a kind that only wraps round to a user rig",
          "{\"setlist\":" + str("4294967298|Bravo\n2|Charlie") + "}",
          { "Charlie" } },
        { "a number", "{\"setlist\":2}", everyRig },
        { "an array", "{\"setlist\":[\"2|Alpha\",\"2|Bravo\"]}", everyRig },
        { "an object", "{\"setlist\":{\"2\":\"Bravo\"}}", everyRig },
        { "nested deep", "{\"setlist\":" + juce::String::repeatedString("[", 100000) + "}", everyRig },
        { "not JSON", "setlist = 2|Bravo", everyRig },
        { "eight lines",
          "{\"setlist\":" + str("2|Alpha\n2|Bravo\n2|Charlie\n2|Alpha\n2|Bravo\n2|Charlie\n2|Bravo\n2|Bravo") + "}",
          { "Bravo", "Charlie", "Alpha", "Bravo", "Charlie", "Alpha" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(bar.loadUser("Alpha"));
        ASSERT_TRUE(settings.replaceWithText(c.json));
        const auto started = juce::Time::getMillisecondCounterHiRes();
        if (c.visited.empty())
        {
            EXPECT_TRUE(readSetlist().empty());
            w.clickZone(ui::RigBar::Zone::Next);
            EXPECT_EQ(bar.name, "Bravo") << "every user rig in turn";
        }
        for (const auto& expected : c.visited)
        {
            w.clickZone(ui::RigBar::Zone::Next);
            EXPECT_EQ(bar.name, expected);
        }
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 5000.0);
    }

    // A setlist text of megabytes naming rigs there are not: each step reads it in well under a
    // second.
    juce::MemoryOutputStream huge;
    huge << "{\"setlist\":\"2|Bravo\\n2|Charlie";
    for (int i = 0; i < 200000; ++i)
        huge << "\\n2|Gone " << i;
    huge << "\"}";
    ASSERT_TRUE(settings.replaceWithText(huge.toString()));
    ASSERT_TRUE(bar.loadUser("Alpha"));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ(readSetlist().size(), 2u) << "a settings file of megabytes is still read";
    w.clickZone(ui::RigBar::Zone::Next);
    EXPECT_EQ(bar.name, "Bravo");
    w.clickZone(ui::RigBar::Zone::Next);
    EXPECT_EQ(bar.name, "Charlie");
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 4000.0);

    // A rig file of the setlist broken on disk: passed by with a message, the rig playing stays.
    ASSERT_TRUE(storeSetlist(
        { { RigKind::user, -1, "Alpha" }, { RigKind::user, -1, "Bravo" }, { RigKind::factory, 0, chugs } }));
    ASSERT_TRUE(bar.loadUser("Alpha"));
    ASSERT_TRUE(rigsDir().getChildFile("Bravo.virnrig").replaceWithText("<VIRN_RIG name=\"Bravo\""));
    w.clickZone(ui::RigBar::Zone::Next);
    EXPECT_EQ(bar.name, chugs) << "past the broken file";
    // The landing rig's own answer comes later, and leaves the line as it is.
    ASSERT_TRUE(pumpUntil([&] { return bar.stepNote.isEmpty(); }, 20000));
    EXPECT_EQ(w.editor->statusText, "Couldn't read rig \"Bravo\": stepped on to \"" + chugs + "\"")
        << "the line says why the arrow passed a rig by";
    w.clickZone(ui::RigBar::Zone::Previous);
    EXPECT_EQ(bar.name, "Alpha");
    w.shoot("setlist-window-broken-rig");
}

// The preset file of a rig whose name has full stops in it, its name typed into the save
// chooser without the extension: the file carries the whole name, so "Crunch Mk.I" and
// "Crunch Mk.II" are two files and each reads back as the rig it was. The chooser shows the
// preset files, not the rig files.
TEST(SetlistShareWindow, APresetFileSavedThroughTheChooserKeepsTheWholeNameTyped)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    SetlistWindow w;
    auto& bar = w.bar();
    auto& panel = *w.editor->sharePanel;
    const auto out = w.folder.dir.getChildFile("out");
    ASSERT_TRUE(out.createDirectory().wasOk());
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (const auto* rigName : { "Crunch Mk.I", "Crunch Mk.II" })
    {
        SCOPED_TRACE(rigName);
        bar.kind = RigKind::user;
        bar.name = rigName;
        w.editor->openShare();
        panel.onSaveFile();
        ASSERT_TRUE(pumpUntil([&] { return modal.getNumModalComponents() > 0; }, 5000));
        auto* box = modal.getModalComponent(0);
        ASSERT_NE(box, nullptr);
        juce::FileBrowserComponent* browser = nullptr;
        juce::Button* save = nullptr;
        test::findShowing(*box, [&](juce::Component& c) {
            if (auto* b = dynamic_cast<juce::FileBrowserComponent*>(&c); b != nullptr && browser == nullptr)
                browser = b;
            if (auto* b = dynamic_cast<juce::TextButton*>(&c);
                b != nullptr && b->getButtonText().equalsIgnoreCase("save"))
                save = b;
            return false;
        });
        ASSERT_NE(browser, nullptr);
        ASSERT_NE(save, nullptr);
        // The chooser lists the preset files, among which the player may pick one to replace.
        EXPECT_TRUE(browser->isFileSuitable(out.getChildFile("Older.virnpreset")));
        EXPECT_FALSE(browser->isFileSuitable(out.getChildFile("Older.virnrig")));
        browser->setRoot(out);
        browser->setFileName(rigName);
        save->triggerClick();
        const auto preset = out.getChildFile(juce::String(rigName) + ".virnpreset");
        ASSERT_TRUE(pumpUntil([&] { return panel.message.isNotEmpty(); }, 5000));
        EXPECT_EQ(panel.message, "Saved " + preset.getFileName() + ": send it by AirDrop, text or email");
        ASSERT_TRUE(preset.existsAsFile());
        EXPECT_EQ(share::rigFromShare(share::validateShare(juce::parseXML(preset)).tree, {}).getProperty("name"),
                  juce::var(rigName));
        panel.message = {};
    }
    EXPECT_EQ(out.getNumberOfChildFiles(juce::File::findFiles, "*"), 2) << "one preset file per rig";

    // The export chooser lists the rig files.
    bar.doExport();
    ASSERT_TRUE(pumpUntil([&] { return modal.getNumModalComponents() > 0; }, 5000));
    auto* box = modal.getModalComponent(0);
    ASSERT_NE(box, nullptr);
    auto* browser = dynamic_cast<juce::FileBrowserComponent*>(
        test::findShowing(*box, [](juce::Component& c) { return dynamic_cast<juce::FileBrowserComponent*>(&c); }));
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isFileSuitable(out.getChildFile("Older.virnrig")));
    EXPECT_FALSE(browser->isFileSuitable(out.getChildFile("Older.virnpreset")));
    box->exitModalState(0);
    ASSERT_TRUE(pumpUntil([&] { return modal.getNumModalComponents() == 0; }, 5000));
}

TEST(SetlistShareWindow, ThePasteFieldTellsWhatIsWrongWithACodeAndLoadsAGoodOne)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    SetlistWindow w;
    auto& bar = w.bar();
    ASSERT_TRUE(bar.loadUser("Charlie"));
    ASSERT_TRUE(pumpUntil([&] { return bar.baselineRig.isValid(); }, 60000));
    auto& panel = *w.editor->sharePanel;

    auto rig = w.processor.rigs().makeRigTree("Shared Tone");
    const auto good = share::encodeShareCode(share::makeShare(rig, "v1.76.51", "Zed", {}));
    auto newerShare = share::makeShare(rig, "v9", "Zed", {});
    newerShare.setProperty("shareFmt", 2, nullptr);
    newerShare.setProperty("minVersion", "9.0", nullptr);
    const auto newer = share::encodeShareCode(newerShare);
    const juce::String incomplete = "That code is incomplete. Copy the whole code and try again.";
    const juce::String notACode = "Paste a VIRN code (VRN1-...) or an ";

    struct Case
    {
        const char* what;
        juce::String pasted;
        juce::String messageStart;
    };
    const std::vector<Case> cases {
        { "the prefix alone", "VRN1-", incomplete },
        { "garbage after the prefix", "VRN1-@@@@", incomplete },
        { "no code", "hello there", notACode },
        { "a code cut short", good.substring(0, good.length() / 2), "That isn't a VIRN preset" },
        { "a newer program's code", newer, "This preset was made with a newer VIRN (9.0 or later)" },
        { "megabytes of letters", "VRN1-" + juce::String::repeatedString("A", 20 * 1024 * 1024), "" },
        { "XML of another kind", "<html><body>hi</body></html>", "That isn't a VIRN preset." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        w.editor->openShare();
        ASSERT_TRUE(panel.isShowing());
        ASSERT_TRUE(test::clickUntil(w.peer(),
                                     w.peer().getComponent().getLocalPoint(
                                         &panel.codeEditor, panel.codeEditor.getLocalBounds().toFloat().getCentre()),
                                     [&] { return panel.codeEditor.hasKeyboardFocus(false); }));
        panel.codeEditor.insertTextAtCaret(c.pasted); // what a paste from the clipboard does
        const auto started = juce::Time::getMillisecondCounterHiRes();
        w.key(returnKey, panel.codeEditor);
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_LT(took, 1500.0);
        EXPECT_TRUE(panel.isVisible()) << "a refused code keeps the panel open";
        EXPECT_TRUE(panel.message.isNotEmpty());
        EXPECT_TRUE(panel.message.startsWith(c.messageStart)) << panel.message;
        EXPECT_EQ(bar.name, "Charlie") << "nothing loaded";
        if (juce::String(c.what) == "a newer program's code")
            w.shoot("share-window-newer-code");
    }

    // A good code in a message, broken over two lines, loads through IMPORT.
    w.editor->openShare();
    ASSERT_TRUE(test::clickUntil(w.peer(),
                                 w.peer().getComponent().getLocalPoint(
                                     &panel.codeEditor, panel.codeEditor.getLocalBounds().toFloat().getCentre()),
                                 [&] { return panel.codeEditor.hasKeyboardFocus(false); }));
    panel.codeEditor.insertTextAtCaret("here: " + good.substring(0, 40) + " " + good.substring(40) + " enjoy");
    EXPECT_EQ(
        test::clickButton(w.peer(), panel.importButton, panel.importButton.getLocalBounds().toFloat().getCentre()), 1);
    ASSERT_TRUE(pumpUntil([&] { return !panel.isVisible(); }, 10000)) << panel.message;
    EXPECT_EQ(bar.name, "Shared Tone");
}

// The creator's name is stored once typing pauses; a row clicked before that still shares under
// the name as typed, not the one stored before.
TEST(SetlistShareWindow, ACodeCopiedRightAfterTypingTheCreatorNameCarriesThatName)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    SetlistWindow w;
    ASSERT_TRUE(pumpUntil([&] { return w.bar().baselineRig.isValid(); }, 60000));
    juce::StringArray clipboard;
    const auto saved = platform::shareSheetActions();
    platform::shareSheetActions().copyText = [&](const juce::String& t) { clipboard.add(t); };
    ASSERT_TRUE(writeUiSetting("shareCreator", "Old Name"));
    auto& panel = *w.editor->sharePanel;
    w.editor->openShare();
    auto& field = panel.creatorEditor;
    ASSERT_TRUE(test::clickUntil(
        w.peer(), w.peer().getComponent().getLocalPoint(&field, field.getLocalBounds().toFloat().getCentre()),
        [&] { return field.hasKeyboardFocus(false); }));
    field.selectAll();
    w.type("Zed Lee", field);
    ASSERT_EQ(field.getText(), "Zed Lee");
    const auto codeRow = panel.card.getPosition() + juce::Point<float>(16 + 164, 118 + 64 * 2 + 28);
    ASSERT_TRUE(test::clickUntil(w.peer(), w.peer().getComponent().getLocalPoint(&panel, codeRow),
                                 [&] { return !clipboard.isEmpty(); }));
    const auto copied = share::readPastedShare(clipboard[0]);
    ASSERT_TRUE(copied.tree.isValid()) << copied.error;
    EXPECT_EQ(copied.tree.getProperty("creator").toString(), "Zed Lee");
    EXPECT_EQ(readUiSetting("shareCreator").toString(), "Zed Lee");
    platform::shareSheetActions() = saved;
}

} // namespace
