// The content library's folders, lists and menu, over folders the test writes: factory content
// found through VIRN_CONTENT_DIR, the player's IR folder through the ui settings.
#include <gtest/gtest.h>

#include "storage/ContentFolders.h"
#include "storage/FactoryContentStore.h"
#include "ui/editor/UiSettings.h"
#include "ui/panels/ContentLibrary.h"

namespace
{
using namespace virn;

struct TempTree
{
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("virn-library-" + juce::String::toHexString(juce::Random().nextInt64()));
    TempTree() { root.createDirectory(); }
    ~TempTree() { root.deleteRecursively(); }
    juce::File add(const juce::String& relative, const juce::String& text = "x") const
    {
        auto f = root.getChildFile(relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText(text);
        return f;
    }
};

// The factory folder of the test: VIRN_CONTENT_DIR for as long as it lives.
struct FactoryContent : TempTree
{
    FactoryContent() { setenv("VIRN_CONTENT_DIR", root.getFullPathName().toRawUTF8(), 1); }
    ~FactoryContent() { unsetenv("VIRN_CONTENT_DIR"); }
};

juce::StringArray names(const juce::Array<juce::File>& files, const juce::File& base)
{
    juce::StringArray out;
    for (const auto& f : files)
        out.add(f.getRelativePathFrom(base));
    return out;
}

// The menu as lines "Sub>Sub>label#id" (a tick as "*", disabled as "-"), sub-menus in place.
void flatten(const juce::PopupMenu& menu, const juce::String& path, juce::StringArray& out)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            out.add(path + "---");
        else if (item.subMenu != nullptr)
            flatten(*item.subMenu, path + item.text + ">", out);
        else if (item.isSectionHeader)
            out.add(path + "[" + item.text + "]");
        else
            out.add(path + item.text + "#" + juce::String(item.itemID) + (item.isTicked ? "*" : "")
                    + (item.isEnabled ? "" : "-"));
    }
}

juce::StringArray lines(const Library::ContentMenu& built)
{
    juce::StringArray out;
    flatten(built.menu, {}, out);
    return out;
}

TEST(ContentLibrary, FolderListsKeepTheirOrdersAndLimits)
{
    FactoryContent factory;
    // Factory order compares whole paths, so 10 comes before 9; sub-folders are not listed.
    for (const char* name :
         { "irs/Cab 9.wav", "irs/Cab 10.wav", "irs/cab 1.WAV", "irs/notes.txt", "irs/more/Deep.wav" })
        factory.add(name);
    const auto irs = factory.root.getChildFile("irs");
    EXPECT_EQ(names(listFactoryContent(Library::Kind::irs), irs).joinIntoString("|"), "cab 1.WAV|Cab 10.wav|Cab 9.wav");
    // No captures folder installed: the captures the program carries, or nothing.
    const auto carried = embeddedFactoryContentRoot();
    for (const auto& file : listFactoryContent(Library::Kind::captures))
        EXPECT_TRUE(carried.isDirectory() && file.isAChildOf(carried)) << file.getFullPathName();
    EXPECT_EQ(getFactoryContentDir(Library::Kind::captures), factory.root.getChildFile("captures"));

    // The player's folder: natural order of the relative path, at any depth, at most 2000.
    TempTree user;
    for (const char* name : { "IR 10.wav", "IR 9.wav", "b/x.flac", "A/4x12/y.aiff", "skip.txt" })
        user.add(name);
    EXPECT_EQ(names(listIrFilesIn(user.root), user.root).joinIntoString("|"),
              "A/4x12/y.aiff|b/x.flac|IR 9.wav|IR 10.wav");
    TempTree many;
    for (int i = 0; i < 2500; ++i)
        many.add("ir " + juce::String(i) + ".wav");
    const auto listed = listIrFilesIn(many.root);
    ASSERT_EQ(listed.size(), 2000);
    EXPECT_EQ(listed.getFirst().getFileName(), "ir 0.wav");
    EXPECT_EQ(listed.getLast().getFileName(), "ir 1999.wav");

    // The stored folder counts only as an absolute path of an existing folder.
    const struct
    {
        juce::String stored;
        bool found;
    } settings[] = { { user.root.getFullPathName(), true },
                     { "relative/folder", false },
                     { user.root.getChildFile("IR 9.wav").getFullPathName(), false },
                     { user.root.getChildFile("gone").getFullPathName(), false } };
    for (const auto& row : settings)
    {
        ASSERT_TRUE(ui::writeUiSetting("userIrFolder", row.stored));
        EXPECT_EQ(getUserIrFolder() != juce::File(), row.found) << row.stored;
    }
}

TEST(ContentLibrary, PackMenuGroupsFactoryFilesAndListsTheUserFolder)
{
    FactoryContent factory;
    const auto cab = factory.add("irs/Cabs A - Closed - Room.wav");
    factory.add("irs/Cabs A - Open.wav");
    factory.add("irs/Lone - .wav");
    factory.add("irs/Plain.wav");
    TempTree user;
    const auto mine = user.add("Mine.wav");
    user.add("Amps/4x12/Deep.wav");
    ASSERT_TRUE(ui::writeUiSetting("userIrFolder", user.root.getFullPathName()));

    // The current file is ticked whatever its letter case.
    const auto built = Library::buildMenu(Library::Kind::irs, {}, juce::File(mine.getFullPathName().toUpperCase()));
    const juce::String userTitle = user.root.getFileName();
    const juce::StringArray expected {
        "[FACTORY]",
        "Cabs>Plain#4",
        "Cabs A>Closed - Room#1",
        "Cabs A>Open#2",
        "Lone>Lone - #3",
        "---",
        "[USER IRs]",
        userTitle + ">Mine#6*",
        userTitle + ">Amps/4x12>Deep#5",
        "Change IR folder...#9003",
        "Show IR folder#9004",
        "---",
        "Browse for an IR (.wav)...#9001",
        "GET IRs  (opens TONE3000 in your browser)#9002",
    };
    const auto got = lines(built);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_EQ(got.size(), expected.size() + 3) << got.joinIntoString("\n");
    EXPECT_TRUE(got[got.size() - 1].startsWith("RECOMMENDED ON TONE3000 (download, then drop the file on VIRN)>"));

    // Picks reach onPick with the item's file; browse reaches onBrowse; dismissing does nothing.
    juce::File picked;
    int browsed = 0;
    auto pick = [&](const juce::File& f) { picked = f; };
    auto browse = [&] { ++browsed; };
    Library::handleMenuResult(1, built, pick, browse);
    EXPECT_EQ(picked, cab);
    Library::handleMenuResult(Library::browseId, built, pick, browse);
    picked = juce::File();
    Library::handleMenuResult(0, built, pick, browse);
    EXPECT_EQ(browsed, 1);
    EXPECT_EQ(picked, juce::File());

    // No factory content installed and no folder chosen: the factory items are the content the
    // program carries, or a notice when it carries none.
    unsetenv("VIRN_CONTENT_DIR");
    ASSERT_TRUE(ui::writeUiSetting("userIrFolder", ""));
    if (getFactoryContentDir(Library::Kind::irs).isDirectory())
        GTEST_SKIP() << "factory content is installed on this machine";
    const auto carried = embeddedFactoryContentRoot();
    const auto bareMenu = Library::buildMenu(Library::Kind::irs, {}, {});
    const auto bare = lines(bareMenu);
    EXPECT_TRUE(bare.contains("Choose your IR folder...#9003"));
    if (!carried.isDirectory())
    {
        EXPECT_EQ(bare[1], "(factory content not installed)#-1-");
        return;
    }
    EXPECT_FALSE(bare.contains("(factory content not installed)#-1-")) << bare.joinIntoString("\n");
    ASSERT_EQ(bareMenu.files.size(), listFactoryContent(Library::Kind::irs).size());
    EXPECT_GE(bareMenu.files.size(), 13);
    for (const auto& file : bareMenu.files)
        EXPECT_TRUE(file.existsAsFile() && file.isAChildOf(carried.getChildFile("irs"))) << file.getFullPathName();
    EXPECT_TRUE(bare.joinIntoString("\n").contains("VIRN Bass 8x10>Dynamic (VIRN original, CC0)#"))
        << bare.joinIntoString("\n");

    const auto captures = Library::buildMenu(Library::Kind::captures, {}, {});
    EXPECT_GE(captures.files.size(), 17);
    for (const auto& file : captures.files)
        EXPECT_TRUE(isFactoryContentFile(Library::Kind::captures, file)) << file.getFullPathName();
}

TEST(ContentLibrary, CaptureMenusByPackOrByCatalogue)
{
    FactoryContent factory;
    factory.add("captures/Amp - Lead.nam");
    factory.add("captures/Pedal - Drive.nam");
    // Without a catalogue the first group comes first; items keep their factory numbers.
    auto got = lines(Library::buildMenu(Library::Kind::captures, "Pedal", {}));
    EXPECT_EQ(got[1], "Pedal>Drive#2");
    EXPECT_EQ(got[2], "Amp>Lead#1");

    // With one: categories in its order, Other first when it says so, unlisted categories
    // hidden, a deep file under its first-level folder.
    factory.add("captures/Deep/More/Fuzz.nam");
    factory.add("captures/Hidden.nam");
    factory.add("captures/catalog.json", R"({"categories": ["Other", "Amps"],
        "files": {"Amp - Lead.nam": {"category": "Amps", "title": "Lead Amp", "gear": "Head"},
                  "Hidden.nam": {"category": "Secret"}}})");
    got = lines(Library::buildMenu(Library::Kind::captures, "Pedal", {}));
    const juce::StringArray expected {
        "[FACTORY]",
        "Other>Pedal - Drive#4",
        "Other>Deep>Fuzz#2",
        "Amps>Lead Amp" + juce::String::fromUTF8("   \xc2\xb7  ") + "Head#1",
    };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << got.joinIntoString("\n");
    EXPECT_EQ(got[4], "---");
}

} // namespace
