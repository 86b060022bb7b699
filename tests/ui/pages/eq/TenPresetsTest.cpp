// VIRN TEN presets: factory loads, the settings key and EDITED, stepping, and save, rename and
// delete of user presets in a temporary folder, with their exact messages; the menu's rows and
// its scrolling.
#include <gtest/gtest.h>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/RenameRace.h"
#include "tests/support/TrashOnAnotherDisk.h"
#include "tests/ui/EqPageTestSupport.h"
#include "ui/pages/eq/TenPresetBar.h"
#include "ui/pages/eq/TenPresetFiles.h"
#include "ui/pages/eq/TenPresets.h"

namespace
{
using namespace virn;
using test::rawValue;
using test::setPlain;

// Every test gets its own chain, page and preset folder. teqOn is set before the page is built so
// that it opens in the TEN view, and the folder is redirected right after, before any preset work.
// Saving, loading, renaming and deleting user presets finish later than the call that starts them,
// so a test calls settle before it looks at the status, the files or the parameters.
struct TenPresets : ::testing::Test
{
    // Used only for a unique path; the name serves as a folder, not a file.
    juce::TemporaryFile tempDir;
    test::FakeChain chain;
    test::RecordingServices services;
    std::unique_ptr<ui::EqPage> page;
    juce::File folder;

    void SetUp() override
    {
        // Nothing creates these two levels here, so the first save has to make them itself.
        folder = tempDir.getFile().getChildFile("Presets").getChildFile("VirnTen");
        setPlain(chain, "teqOn", 1.0f);
        page = std::make_unique<ui::EqPage>(chain.editorModel(), services);
        page->userPresetFolder = folder;
    }
    void TearDown() override
    {
        // The page goes first, so that it no longer exists when its preset folder is deleted.
        page.reset();
        tempDir.getFile().deleteRecursively();
    }
    // A failed ASSERT returns from this helper only; the test marks itself failed but runs on.
    void settle() { ASSERT_TRUE(test::settle(*page)); }
    void save(const juce::String& name)
    {
        // The false refuses a name that is already taken, which is how the second save of "Crunch"
        // gets its message.
        page->saveTenPresetAs(name, false);
        settle();
    }
};

TEST_F(TenPresets, FactoryLoadSetsEveryTenValueAndTheStateKeyMarksEdits)
{
    test::GestureHost host(chain.host);
    // Factory presets load within the call, so no settle is needed before reading the values.
    page->loadTenFactoryPreset(4); // PALM MUTE TIGHT
    for (int n = 1; n <= 10; ++n)
    {
        const auto dyn = "teqDyn" + std::to_string(n), thr = "teqThr" + std::to_string(n);
        EXPECT_EQ(rawValue(chain, dyn.c_str()), (n == 2 || n == 3) ? 1.0f : 0.0f) << n;
        // Thresholds are written for all ten bands, also for those whose dynamics are off, so no
        // old value stays behind.
        EXPECT_NEAR(rawValue(chain, thr.c_str()), -20.0f, 1e-4f) << n;
    }
    EXPECT_NEAR(rawValue(chain, "teqG2"), -3.0f, 1e-4f);
    EXPECT_EQ(rawValue(chain, "teqHpfOn"), 1.0f);
    EXPECT_NEAR(rawValue(chain, "teqHpf"), 110.0f, 0.05f);
    EXPECT_EQ(rawValue(chain, "teqLpfOn"), 0.0f);
    EXPECT_EQ(services.lastStatus(), "TEN: PALM MUTE TIGHT");
    EXPECT_TRUE(host.balanced());
    EXPECT_EQ(page->tenPresetLabel(), "PALM MUTE TIGHT");
    EXPECT_FALSE(page->tenPresetEdited());

    const auto key = ui::tenStateKey(chain.parameters);
    EXPECT_TRUE(key.startsWith("teqOn:1.0000;teqMode:0.0000;teqShelfLo:1.0000;")) << key;
    EXPECT_TRUE(key.contains(";teqG1:-1.0000;teqF1:80.0000;teqQ1:1.0000;teqDyn1:0.0000;teqThr1:-20.0000;"));
    // Ten bands with five values each and nine common ones make 59. The key ends in a semicolon,
    // which adds one empty token.
    EXPECT_EQ(juce::StringArray::fromTokens(key, ";", {}).size(), 60) << "59 values and the end";

    setPlain(chain, "teqG7", 1.0f);
    EXPECT_TRUE(page->tenPresetEdited());
    // EDITED compares the present values with those of the loaded preset instead of remembering
    // that something moved, so going back to 0 clears it.
    setPlain(chain, "teqG7", 0.0f);
    EXPECT_FALSE(page->tenPresetEdited()) << "undoing the change clears EDITED";

    // Factory presets are numbered 0 to 11. An index past the end is ignored and the current
    // preset stays.
    page->loadTenFactoryPreset(12);
    EXPECT_EQ(page->tenFactoryIndex, 4) << "no such preset";
}

TEST_F(TenPresets, SaveRenameDeleteWithTheirMessages)
{
    save("Crunch");
    EXPECT_EQ(services.lastStatus(), "Saved TEN preset \"Crunch\"");
    EXPECT_TRUE(folder.getChildFile("Crunch.virnpreset").existsAsFile());
    // The kind is 2 for a user preset and 0 for none; after a delete it drops back to 0.
    EXPECT_EQ(page->tenPresetKind, 2);
    EXPECT_EQ(page->tenPresetLabel(), "Crunch");
    const auto tree = ui::tenfiles::read(folder, "Crunch");
    EXPECT_EQ(tree.getType().toString(), "VIRN_PRESET");
    EXPECT_EQ(tree.getProperty("module").toString(), "VirnTen");
    EXPECT_EQ(static_cast<int>(tree.getProperty("format")), 1);
    // Name, module and format, then the same 59 values that make up the state key.
    EXPECT_EQ(tree.getNumProperties(), 3 + 59);

    save("Crunch");
    EXPECT_EQ(services.lastStatus(), "A preset called \"Crunch\" already exists");
    // A name of blanks alone counts as empty.
    save("   ");
    EXPECT_EQ(services.lastStatus(), "Please enter a name");

    // SAVE with a user preset current writes over it without asking.
    setPlain(chain, "teqG5", 4.0f);
    EXPECT_TRUE(page->tenPresetEdited());
    page->tenSave(false);
    settle();
    EXPECT_TRUE(services.asked.isEmpty());
    EXPECT_EQ(services.lastStatus(), "Saved TEN preset \"Crunch\"");
    EXPECT_FALSE(page->tenPresetEdited());

    // SAVE AS under an existing name asks to replace.
    page->tenSave(true);
    // A prompt is recorded as title, message, suggested text and button. SAVE AS suggests the
    // current name.
    EXPECT_EQ(services.asked[0], "SAVE TEN PRESET|Name this VIRN TEN preset:|Crunch|SAVE");
    services.answer("Crunch");
    // Whether the name is taken is known only after this settle, and only then does the replace
    // question exist to be answered.
    settle();
    EXPECT_EQ(services.confirmed[0], "REPLACE PRESET?|\"Crunch\" already exists. Replace it?|REPLACE");
    services.yes();
    settle();
    EXPECT_EQ(services.lastStatus(), "Saved TEN preset \"Crunch\"");

    page->tenRename();
    EXPECT_EQ(services.asked[1], "RENAME TEN PRESET|New name:|Crunch|RENAME");
    services.answer("Lead Tone");
    settle();
    EXPECT_EQ(services.lastStatus(), "Renamed to \"Lead Tone\"");
    EXPECT_FALSE(folder.getChildFile("Crunch.virnpreset").exists());
    EXPECT_EQ(ui::tenfiles::list(folder), juce::StringArray("Lead Tone"));
    EXPECT_EQ(page->tenUserPresetName, "Lead Tone");

    save("Other");
    // Saving "Other" made it the current preset, and rename and delete act on the current one, so
    // "Lead Tone" is loaded again.
    page->loadTenUserPreset("Lead Tone");
    settle();
    EXPECT_EQ(services.lastStatus(), "TEN USER: Lead Tone");
    EXPECT_NEAR(rawValue(chain, "teqG5"), 4.0f, 1e-3f);
    // Rename refuses a taken name outright, where SAVE AS would offer to replace it.
    page->tenRename();
    services.answer("Other");
    settle();
    EXPECT_EQ(services.lastStatus(), "A preset called \"Other\" already exists");

    page->tenDelete();
    EXPECT_EQ(services.confirmed.strings.getLast(),
              "DELETE PRESET?|Delete the VIRN TEN preset \"Lead Tone\"? It moves to the Trash.|DELETE");
    services.yes();
    settle();
    EXPECT_EQ(services.lastStatus(), "Deleted \"Lead Tone\"");
    EXPECT_EQ(page->tenPresetKind, 0);
    EXPECT_EQ(page->tenPresetLabel(), "TEN PRESETS");
    // Deleting removes the file and the label, not the sound: the parameters keep their values.
    EXPECT_NEAR(rawValue(chain, "teqG5"), 4.0f, 1e-3f) << "the settings stay";

    page->loadTenUserPreset("Missing");
    settle();
    EXPECT_EQ(services.lastStatus(), "Couldn't load \"Missing\"");
    EXPECT_EQ(page->tenPresetKind, 0);
}

TEST_F(TenPresets, TypedNamesStayInsideTheFolderAndNothingIsLeftHalfWritten)
{
    for (const char* name : { "../escape", "a/b", "..", "/etc/x", "..\\up" })
    {
        services.statuses.clear();
        save(name);
        // Exactly one message for each name, whether it was cleaned up and saved or refused.
        ASSERT_EQ(services.statuses.size(), 1) << name;
    }
    // Searches from the temporary root down, so a file that landed one level too high would be
    // found as well.
    for (const auto& f : tempDir.getFile().findChildFiles(juce::File::findFiles, true, "*"))
        EXPECT_EQ(f.getParentDirectory(), folder) << f.getFullPathName();
    EXPECT_FALSE(tempDir.getFile().getChildFile("Presets").getChildFile("escape.virnpreset").exists());
    // A name made of dots alone leaves no file stem, while "../escape" loses its path part and
    // becomes a plain name.
    EXPECT_EQ(ui::tenfiles::fileStemFor(".."), "");
    EXPECT_EQ(ui::tenfiles::fileStemFor("../escape"), "escape");
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*.tmp").size(), 0) << "no temporary left";

    // A disk that takes only the start of a new version keeps the saved one whole.
    save("Kept");
    const auto kept = folder.getChildFile("Kept.virnpreset");
    const auto before = kept.loadFileAsString();
    const auto count = folder.getNumberOfChildFiles(juce::File::findFiles, "*");
    // Changes the content to be saved, so the comparison with the old text below would notice an
    // overwrite.
    setPlain(chain, "teqG5", 4.0f);
    {
        // Half of the old file's length lets the write begin but not finish. The limit ends with
        // this block, before the files are read and counted.
        test::FileSizeLimit limit(rlim_t(before.length() / 2));
        page->tenSave(false);
        settle();
    }
    EXPECT_EQ(services.lastStatus(), "Couldn't write " + kept.getFullPathName());
    EXPECT_EQ(kept.loadFileAsString(), before);
    // Counts every file, not just presets, so a leftover of the broken write under any name would
    // show.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*"), count);

    // A hostile preset file (nested far too deep) is a failed load, not a crash.
    juce::String deep;
    // The tags are never closed: a recursive parser would be 5000 levels down before it met the
    // end of the text.
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";
    folder.getChildFile("Deep.virnpreset").replaceWithText("<VIRN_PRESET name=\"Deep\">" + deep);
    page->loadTenUserPreset("Deep");
    settle();
    EXPECT_EQ(services.lastStatus(), "Couldn't load \"Deep\"");
}

// A Trash on a full disk of its own cannot take the preset: it stays, whole and current, and the
// status says why.
TEST_F(TenPresets, ADeleteThatTheTrashCannotTakeKeepsThePreset)
{
    test::TrashOnAnotherDisk home;
    if (!home.ok)
        GTEST_SKIP() << "no second file system to hold a Trash";
    save("Crunch");
    const auto file = folder.getChildFile("Crunch.virnpreset");
    const auto before = file.loadFileAsString();
    page->tenDelete();
    {
        // Moving a file to another file system means copying it, and with one byte allowed the
        // copy fails. The original may go only after a complete copy, so it must still be there.
        // The limit has to span the settle too, since the work is done there.
        test::FileSizeLimit limit(1);
        services.yes();
        settle();
    }
    EXPECT_EQ(services.lastStatus(), "Couldn't move " + file.getFullPathName() + " to the Trash, so it was kept");
    EXPECT_EQ(file.loadFileAsString(), before);
    // The broken copy must not stay behind in the Trash either.
    EXPECT_TRUE(home.trashed().isEmpty());
    EXPECT_EQ(page->tenPresetLabel(), "Crunch");

    // The same delete without the limit succeeds, which shows that the failure before came from
    // the limit alone.
    page->tenDelete();
    services.yes();
    settle();
    EXPECT_EQ(services.lastStatus(), "Deleted \"Crunch\"");
    ASSERT_EQ(home.trashed().size(), 1);
    EXPECT_EQ(home.trashed()[0].loadFileAsString(), before);
}

TEST_F(TenPresets, SteppingCyclesFactoryThenUserPresets)
{
    page->stepTenPreset(1);
    settle();
    // With no preset current, stepping counts from factory 0: one forward is 1, one back wraps to
    // the end of the list.
    EXPECT_EQ(services.lastStatus(), "TEN: METAL TIGHTEN") << "from none, next is factory 1";
    page->tenPresetKind = 0;
    page->stepTenPreset(-1);
    settle();
    EXPECT_EQ(services.lastStatus(), "TEN: WARM JAZZ") << "no user presets: previous is factory 11";

    // Saved in reverse order, so that A coming first below shows the list is sorted and not in
    // order of saving.
    save("B");
    save("A");
    page->loadTenFactoryPreset(11);
    const char* expected[] = { "TEN USER: A", "TEN USER: B", "TEN: FLAT" };
    for (const char* text : expected)
    {
        page->stepTenPreset(1);
        settle();
        // The second settle covers work that the first one sets off, as a step may have to read
        // the folder before it loads a preset.
        settle();
        EXPECT_EQ(services.lastStatus(), text);
    }

    save("A2");
    save("A10");
    page->loadTenUserPreset("A10");
    settle();
    page->stepTenPreset(-1);
    settle();
    settle();
    // Plain text order would put A10 before A2, and the step back would then reach A.
    EXPECT_EQ(services.lastStatus(), "TEN USER: A2") << "natural order: A, A2, A10, B";

    page->loadTenUserPreset("B");
    settle();
    // Deleted behind the page's back while still current. Its place is taken as the first, A, so
    // one step forward gives A2.
    folder.getChildFile("B.virnpreset").deleteFile();
    page->stepTenPreset(1);
    settle();
    settle();
    EXPECT_EQ(services.lastStatus(), "TEN USER: A2") << "a vanished current preset counts as the first";
}

TEST_F(TenPresets, MenuRowsReachEveryPresetByScrolling)
{
    auto rows = ui::buildTenMenuRows(true, true, {}, false);
    // Two headings, twelve factory presets and one placeholder for the empty user list. Index -1
    // marks a row without a preset.
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows.back().label, "None yet: save one");
    EXPECT_EQ(rows.back().index, -1);

    for (int i = 0; i < 30; ++i)
        save("Tone " + juce::String(i + 1));
    page->showTenPresetMenu(true);
    settle();
    auto* menu = dynamic_cast<ui::TenPresetMenu*>(page->tenPresetMenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->getBounds(), juce::Rectangle<int>(730, 48, 260, 560));
    EXPECT_EQ(menu->rows.size(), 2u + 12 + 30 + 2) << "with rename and delete for the current preset";
    // Rows start at y 42 and are 22 high, so 23 whole ones fit into 560 and end at y 548. Y 555 is
    // below them and must not hit a row that is cut off.
    EXPECT_EQ(menu->rowAt({ 40, 560 - 5 }), -1) << "the margin below the rows";

    // The last preset lies beyond the tallest menu: the wheel brings it in.
    menu->scrollBy(1000);
    // Scrolling by far too much stops at the last position that still fills the menu.
    EXPECT_EQ(menu->scrollRow, menu->maxScroll());
    int lastPreset = -1;
    for (int r = 0; r < static_cast<int>(menu->rows.size()); ++r)
        if (menu->rows[size_t(r)].label == "Tone 30")
            lastPreset = r;
    // The middle of the row as it is now scrolled. With scrollRow 23, row 43 would be at 42 + 22 *
    // 20 + 11 = 493.
    const float y = 42.0f + 22.0f * static_cast<float>(lastPreset - menu->scrollRow) + 11.0f;
    ASSERT_EQ(menu->rowAt({ 40, y }), lastPreset);
    menu->activateRow(menu->rowAt({ 40, y }));
    settle();
    EXPECT_EQ(services.lastStatus(), "TEN USER: Tone 30");
    EXPECT_FALSE(menu->isVisible());

    // Without a user preset current the rename and delete rows go; the placeholder does nothing.
    page->loadTenFactoryPreset(0);
    menu->rebuildRows();
    EXPECT_EQ(menu->rows.back().label, "Tone 30");
    EXPECT_EQ(ui::tenBarZoneAt({ 28, 10 }), 0);
    EXPECT_EQ(ui::tenBarZoneAt({ 313, 10 }), 2);
    // Zone 0 is no button. X 400 belongs to SAVE, but y 28 is already below the bar, while y 0 in
    // the next line still counts.
    EXPECT_EQ(ui::tenBarZoneAt({ 400, 28 }), 0);
    EXPECT_EQ(ui::tenBarZoneAt({ 563, 0 }), 5);
}

TEST_F(TenPresets, PlaceholderRowDoesNothing)
{
    page->showTenPresetMenu(true);
    settle();
    auto* menu = dynamic_cast<ui::TenPresetMenu*>(page->tenPresetMenu);
    const int placeholder = static_cast<int>(menu->rows.size()) - 1;
    menu->activateRow(placeholder);
    EXPECT_TRUE(menu->isVisible()) << "the menu stays open";
    EXPECT_EQ(page->tenPresetKind, 0);
    menu->activateRow(0);
    // The fifteen rows lose their twelve factory presets; both headings and the placeholder
    // remain.
    EXPECT_EQ(menu->rows.size(), 3u) << "FACTORY collapsed";

    // The bar acts on a release in the zone the press went down in.
    auto& bar = *page->tenPresetBar;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto event = [&](float x) {
        // The press position handed over is the event's own x, even for a release. The bar
        // therefore has to remember the zone from mouseDown; it cannot learn from the release
        // event that the press was elsewhere.
        return juce::MouseEvent(source, { x, 14 }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &bar, &bar,
                                juce::Time::getCurrentTime(), { x, 14 }, juce::Time::getCurrentTime(), 1, false);
    };
    bar.mouseDown(event(400)); // SAVE
    bar.mouseUp(event(500));   // released over SAVE AS
    EXPECT_TRUE(services.asked.isEmpty()) << "a press that moved to another zone does nothing";
    bar.mouseDown(event(100));
    bar.mouseUp(event(100));
    EXPECT_FALSE(menu->isVisible()) << "a second click on the name field closes the menu";
    bar.mouseDown(event(500));
    bar.mouseUp(event(500));
    EXPECT_EQ(services.asked.size(), 1);
    page->selectEqView(false);
    EXPECT_FALSE(menu->isVisible());
}

// Another instance of the player renames a preset while this one saves it anew under its old
// name: the save is kept, under the old name or under the new one when the rename read it.
// A file manager's copy ("Copy 1") keeps the name "Blues" inside it. Renaming another preset to
// Blues is refused as taken; saving as Blues asks, and replacing writes into the copy, so the
// list shows Blues once and it loads the new values.
TEST_F(TenPresets, SaveAsAndRenameMeetANameStoredUnderAnotherFileNameAsTaken)
{
    save("Crunch");
    // File name and stored name differ on purpose, and the file holds a single value, 0.5, to tell
    // it from what is saved later.
    ASSERT_TRUE(folder.getChildFile("Copy 1.virnpreset")
                    .replaceWithText("<VIRN_PRESET name=\"Blues\" module=\"VirnTen\" format=\"1\" teqG5=\"0.5\"/>"));
    const auto copyBefore = folder.getChildFile("Copy 1.virnpreset").loadFileAsString();

    page->tenRename();
    services.answer("Blues");
    settle();
    EXPECT_EQ(services.lastStatus(), juce::String("A preset called \"Blues\" already exists"));
    // The list shows the names stored inside the files, so "Copy 1" does not appear.
    EXPECT_EQ(ui::tenfiles::list(folder).joinIntoString("|"), juce::String("Blues|Crunch"));
    EXPECT_EQ(folder.getChildFile("Copy 1.virnpreset").loadFileAsString(), copyBefore);
    EXPECT_EQ(page->tenUserPresetName, juce::String("Crunch"));

    setPlain(chain, "teqG5", 4.0f);
    page->tenSave(true);
    services.answer("Blues");
    settle();
    ASSERT_EQ(services.confirmed.strings.getLast(), "REPLACE PRESET?|\"Blues\" already exists. Replace it?|REPLACE");
    services.yes();
    settle();
    EXPECT_EQ(services.lastStatus(), juce::String("Saved TEN preset \"Blues\""));
    EXPECT_EQ(ui::tenfiles::list(folder).joinIntoString("|"), juce::String("Blues|Crunch"));
    EXPECT_FALSE(folder.getChildFile("Blues.virnpreset").exists()) << "no second file of the name";
    // Moved away from 4 first, so the value checked below can only come from the file.
    setPlain(chain, "teqG5", 0.0f);
    page->loadTenUserPreset("Blues");
    settle();
    EXPECT_NEAR(rawValue(chain, "teqG5"), 4.0f, 1e-3f);
}

// "Lead?" is saved into Lead's file name, and the "Lead" it would have replaced lives on in a
// copy: each row of the list loads the preset it shows.
TEST_F(TenPresets, TwoNamesOfOneFileNameEachLoadTheirOwnPreset)
{
    setPlain(chain, "teqG5", 2.0f);
    save("Lead");
    // The moved file still holds the name "Lead", and its old file name is free again.
    ASSERT_TRUE(folder.getChildFile("Lead.virnpreset").moveFileTo(folder.getChildFile("Lead copy.virnpreset")));
    setPlain(chain, "teqG5", 4.0f);
    // The question mark does not make it into the file name, so this preset lands in
    // Lead.virnpreset.
    save("Lead?");
    ASSERT_TRUE(folder.getChildFile("Lead.virnpreset").existsAsFile());
    ASSERT_EQ(ui::tenfiles::list(folder).joinIntoString("|"), juce::String("Lead|Lead?"));
    for (const auto& [name, gain] : { std::pair { "Lead", 2.0f }, std::pair { "Lead?", 4.0f } })
    {
        SCOPED_TRACE(name);
        // Reset before each load, so a load that did nothing could not pass on the value of the
        // round before.
        setPlain(chain, "teqG5", 0.0f);
        page->loadTenUserPreset(name);
        settle();
        EXPECT_NEAR(rawValue(chain, "teqG5"), gain, 1e-3f);
    }
}

TEST_F(TenPresets, ARenameWhileAnotherProcessSavesKeepsTheSave)
{
    // Large enough that a rename takes a while.
    const auto filler = juce::String::repeatedString("0123456789", 20000);
    const auto preset = [&](const juce::String& value) {
        juce::ValueTree tree("VIRN_PRESET");
        tree.setProperty("name", "Lead", nullptr);
        tree.setProperty("value", value + filler, nullptr);
        return tree;
    };
    const auto version = [&](const juce::String& name) {
        // The first three characters tell the versions apart, "old" or "new"; the rest is filler.
        // A missing preset gives neither.
        return ui::tenfiles::read(folder, name).getProperty("value").toString().substring(0, 3);
    };
    constexpr int trials = 120;
    const int lost =
        test::savesLostToARename({ [&] {
                                      folder.deleteRecursively();
                                      ASSERT_EQ(ui::tenfiles::save(folder, "Lead", preset("old"), false), "");
                                  },
                                   [&] { return ui::tenfiles::rename(folder, "Lead", "Lead Old").isEmpty(); },
                                   [&] { EXPECT_EQ(ui::tenfiles::save(folder, "Lead", preset("new"), true), ""); },
                                   [&] { return version("Lead") == "new" || version("Lead Old") == "new"; } },
                                 trials);
    // A race shows up only in some runs, so the two sides meet 120 times and not one save may
    // vanish.
    EXPECT_EQ(lost, 0) << "of " << trials << " saves";
}

} // namespace
