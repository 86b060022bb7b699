/*
 * Checks how a capture file is matched to its entry in a catalog.json, and how gear types and
 * capture names are turned into labels and a cab flag. The lookup tests share a fixture that
 * builds a small folder tree on disk, since the search goes from the capture's folder towards the
 * root. Several of them change a catalogue between two lookups, so they also check that an earlier
 * result is not served again.
 */
#include "storage/CaptureCatalog.h"

#include <gtest/gtest.h>

namespace
{
using virn::CatalogEntry;

// temp only supplies a path that is free; SetUp makes a folder there, and TearDown removes it with
// everything the test wrote, so each test starts with an empty tree.
struct CatalogTree : ::testing::Test
{
    juce::TemporaryFile temp;
    juce::File root;

    void SetUp() override
    {
        root = temp.getFile();
        root.createDirectory();
    }
    void TearDown() override { root.deleteRecursively(); }

    // Creates the folders in between and replaces a file that is already there, so a second call
    // with the same path rewrites a catalogue. The returned file can go straight into a lookup.
    juce::File write(const juce::String& relative, const juce::String& text)
    {
        auto f = root.getChildFile(relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText(text);
        return f;
    }
};

TEST_F(CatalogTree, FindsTheEntryInTheNearestCatalogueUpToThreeAncestorsUp)
{
    // Keys are paths from the catalogue's own folder, with forward slashes: a/b/c/near.nam is
    // listed in a/catalog.json as b/c/near.nam.
    write("a/catalog.json", R"({"files": {"b/c/d/e/deep.nam": {"title": "Deep"}, "b/c/d/third.nam": {"title": "Third"},
                                            "b/c/near.nam": {"title": "Near", "category": "Amps", "vibe": "warm",
                                                             "gear": "Plexi", "source": "pack", "credit": 7}}})");
    // Tried in turn are a/b/c, a/b and a, where the catalogue lies. For third.nam, a is the fourth
    // and last folder tried; for deep.nam it would be the fifth.
    const auto near = write("a/b/c/near.nam", "{}");
    CatalogEntry e;
    ASSERT_TRUE(virn::findCatalogEntry(near, e));
    EXPECT_EQ(e.title, "Near");
    EXPECT_EQ(e.category, "Amps");
    EXPECT_EQ(e.vibe, "warm");
    EXPECT_EQ(e.gear, "Plexi");
    EXPECT_EQ(e.credit, "7"); // other JSON types read as their text
    EXPECT_EQ(e.source, "pack");

    // Four folders are tried, the capture's own and three ancestors: a catalogue in the
    // fourth ancestor is out of reach.
    ASSERT_TRUE(virn::findCatalogEntry(write("a/b/c/d/third.nam", "{}"), e));
    EXPECT_EQ(e.title, "Third");
    const auto deep = write("a/b/c/d/e/deep.nam", "{}");
    // A failed lookup must leave the caller's entry as it was, so the title set here has to
    // survive.
    CatalogEntry untouched;
    untouched.title = "kept";
    EXPECT_FALSE(virn::findCatalogEntry(deep, untouched));
    EXPECT_EQ(untouched.title, "kept");
}

TEST_F(CatalogTree, FirstCatalogueFoundDecidesAndFoldersNamedLikeOneArePassedOver)
{
    write("catalog.json", R"({"files": {"x/y.nam": {"title": "From the top"}, "x/z.nam": {"title": "Top z"}}})");
    // This nearer catalogue does not list y.nam. The search still ends here, although the one
    // above has an entry for x/y.nam.
    write("x/catalog.json", R"({"files": {"other.nam": {"title": "Other"}}})");
    const auto y = write("x/y.nam", "{}");
    CatalogEntry e;
    EXPECT_FALSE(virn::findCatalogEntry(y, e));

    root.getChildFile("x/catalog.json").deleteFile();
    // A folder now bears the catalogue's name. It does not count as one, so the search goes on to
    // the parent.
    root.getChildFile("x/catalog.json").createDirectory();
    EXPECT_TRUE(virn::findCatalogEntry(y, e));
    EXPECT_EQ(e.title, "From the top");
    EXPECT_EQ(e.credit, ""); // missing fields read as empty
}

TEST_F(CatalogTree, EntriesThatAreNotObjectsAndBrokenCataloguesGiveNothing)
{
    const auto cap = write("cap.nam", "{}");
    CatalogEntry e;
    write("catalog.json", R"({"files": {"cap.nam": "just text"}})");
    EXPECT_FALSE(virn::findCatalogEntry(cap, e));
    // Here files is an array that holds the right name, but an entry can only be found by key in
    // an object.
    write("catalog.json", R"({"files": ["cap.nam"]})");
    EXPECT_FALSE(virn::findCatalogEntry(cap, e));

    auto catalog = write("catalog.json", R"({"files": {"cap.nam": {"title": "Fixed"}})"); // one brace short
    // Set times make the two versions differ by their time without the test having to wait between
    // the writes.
    catalog.setLastModificationTime(juce::Time(2020, 1, 1, 0, 0));
    EXPECT_FALSE(virn::findCatalogEntry(cap, e));
    juce::var parsed;
    virn::readCatalogFile(parsed, catalog);
    EXPECT_TRUE(parsed.isVoid());

    // Saved again, with a new modification time, it is read again.
    catalog.replaceWithText(R"({"files": {"cap.nam": {"title": "Fixed"}}})");
    catalog.setLastModificationTime(juce::Time(2021, 1, 1, 0, 0));
    ASSERT_TRUE(virn::findCatalogEntry(cap, e));
    EXPECT_EQ(e.title, "Fixed");
}

// A catalogue saved again within the second it was first read, or put in place by a copy that
// keeps the file times, has the modification time the framework reads (whole seconds here) of the
// version before: the titles shown are still those of the new version.
TEST_F(CatalogTree, ACatalogueRewrittenWithTheSameTimeIsReadAgain)
{
    const auto cap = write("cap.nam", "{}");
    // In the first row the file size changes with the text. In the second, Take A and Take B have
    // the same length, so neither size nor modification time tells the versions apart.
    const struct
    {
        const char* what;
        const char* before;
        const char* after;
    } rows[] = {
        { "a longer text", R"({"files": {"cap.nam": {"title": "Old"}}})",
          R"({"files": {"cap.nam": {"title": "Renamed pack"}}})" },
        { "a text of the same length", R"({"files": {"cap.nam": {"title": "Take A"}}})",
          R"({"files": {"cap.nam": {"title": "Take B"}}})" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto catalog = write("catalog.json", row.before);
        // juce::Time counts months from 0, so the 3 is April; what matters is that both versions
        // get the same value.
        const auto time = juce::Time(2022, 3, 4, 5, 6, 7);
        catalog.setLastModificationTime(time);
        CatalogEntry e;
        ASSERT_TRUE(virn::findCatalogEntry(cap, e));
        // The old title has to be read first: without this lookup there would be no earlier result
        // that could wrongly be shown after the rewrite.
        ASSERT_EQ(e.title, juce::JSON::parse(row.before)["files"]["cap.nam"]["title"].toString());

        write("catalog.json", row.after);
        catalog.setLastModificationTime(time);
        // Guards the premise: if the times differed, the row would pass without testing anything
        // new.
        ASSERT_EQ(catalog.getLastModificationTime(), time);
        ASSERT_TRUE(virn::findCatalogEntry(cap, e));
        EXPECT_EQ(e.title, juce::JSON::parse(row.after)["files"]["cap.nam"]["title"].toString());
        juce::var parsed;
        virn::readCatalogFile(parsed, catalog);
        EXPECT_EQ(parsed["files"]["cap.nam"]["title"].toString(), e.title) << "the menu's reader agrees";
    }
}

TEST(CaptureLabels, GearTypeLabels)
{
    struct Case
    {
        const char* gear;
        const char* label;
    };
    // Case does not matter, and a hyphen works like an underscore in Full-Rig. A type without a
    // label of its own is shown in capitals, with its spaces kept, and an empty one becomes
    // CAPTURE.
    for (const Case c : { Case { "amp", "AMP" }, Case { "Pedal", "PEDAL" }, Case { "pedal_amp", "PEDAL + AMP" },
                          Case { "AMP_CAB", "AMP + CAB" }, Case { "amp_pedal_cab", "FULL RIG" },
                          Case { "Full-Rig", "FULL RIG" }, Case { "FULL_RIG", "FULL RIG" }, Case { "preamp", "PREAMP" },
                          Case { "combo", "COMBO" }, Case { " amp", " AMP" }, Case { "", "CAPTURE" } })
        EXPECT_EQ(virn::captureTypeLabel(c.gear), juce::String(c.label)) << c.gear;
}

TEST(CaptureLabels, CabWordingInNames)
{
    struct Case
    {
        const char* name;
        bool withCab;
    };
    // Wording that rules a cab out wins over wording that names one: "amp only with cab" gives
    // false. AmpCab counts when it stands by itself, as in brackets, but not when it is joined to
    // another word, as in PlexiAmpCab.
    for (const Case c :
         { Case { "Plexi (Amp+Cab)", true }, Case { "Plexi Amp + Cab", true }, Case { "JCM & Cab", true },
           Case { "Plexi - no cab", false }, Case { "Rect_Head_Only", false },
           Case { "Plexi amp only with cab", false }, Case { "PlexiAmpCab", false }, Case { "My Full Rig 2", true },
           Case { "Marshall [AmpCab]", true }, Case { "", false }, Case { "Clean DI only", false },
           Case { "Blues w/ cab", true } })
        EXPECT_EQ(virn::captureCabWording(c.name), c.withCab) << c.name;
}

} // namespace
