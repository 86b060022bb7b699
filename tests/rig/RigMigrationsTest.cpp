/*
 * Checks the migrations that bring stored rig data up to date: one replaces or removes a retired
 * group value, the other renames rigs and turns artist rigs into factory ones. The tree migrations
 * edit a ValueTree in place, so each test builds a small tree, migrates it and reads the same
 * handle back. The settings migration takes no argument and finds its JSON file through
 * VIRN_USER_DIR, so that variable has to be set before the call and put back afterwards.
 */
#include "rig/CountryGroupMigration.h"
#include "rig/RigIdentityMigration.h"
#include "storage/UserDataStore.h"

#include <gtest/gtest.h>

namespace virn
{
namespace
{

juce::ValueTree rigTree(const char* name)
{
    juce::ValueTree tree("VIRN_RIG");
    tree.setProperty("name", name, nullptr);
    return tree;
}

// A void kind or name leaves its property out altogether, so the cases can tell a missing value
// from an empty one.
juce::ValueTree stateTree(const juce::var& kind, const juce::var& name)
{
    juce::ValueTree tree("VIRN");
    if (!kind.isVoid())
        tree.setProperty("rigKind", kind, nullptr);
    if (!name.isVoid())
        tree.setProperty("rigName", name, nullptr);
    return tree;
}

TEST(CountryGroupMigration, RecognisesTheOldGroupInEveryStoredForm)
{
    struct Case
    {
        juce::var value;
        bool country;
    };
    // Text is trimmed and then has to be the word or the digit alone, while a number is cut to an
    // integer: 4.9 counts as 4, but the text "4.0" does not. The boolean true is not taken as a
    // number.
    const Case cases[] {
        { " country ", true },    { "4", true }, { " 4 ", true },          { 4, true },
        { juce::int64(4), true }, { 4.9, true }, { "COUNTRYSIDE", false }, { "4.0", false },
        { true, false },          { 5, false },  { juce::var(), false },   { 3, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isCountryGroupValue(c.value), c.country) << c.value.toString();
}

TEST(CountryGroupMigration, MapsToTheCategoryOfTheRigTheTreeNames)
{
    auto slapback = rigTree("SLAPBACK SUNDAY");
    slapback.setProperty("lastGroup", " country ", nullptr);
    slapback.setProperty("presetGroup", 4.0, nullptr);
    slapback.setProperty("browseGroup", "3", nullptr);
    slapback.setProperty("rigGroup", 5, nullptr);
    slapback.setProperty("factoryGroup", "4.0", nullptr);
    migrateCountryGroup(slapback);
    // The old value was text, so this checks that the replacement is stored as an integer and not
    // as "0".
    EXPECT_TRUE(slapback["lastGroup"].isInt());
    EXPECT_EQ(int(slapback["lastGroup"]), 0);
    EXPECT_EQ(int(slapback["presetGroup"]), 0);
    EXPECT_EQ(slapback["browseGroup"].toString(), "3");
    EXPECT_EQ(int(slapback["rigGroup"]), 5);
    EXPECT_EQ(slapback["factoryGroup"].toString(), "4.0");
    // A group key that the tree did not have is not added.
    EXPECT_FALSE(slapback.hasProperty("lastBrowseGroup"));

    struct Case
    {
        juce::ValueTree tree;
        int category; // -1: removed
    };
    // A tree without a kind is looked up as a factory rig. A user rig is not, even when it bears a
    // factory name, and neither is an artist rig; with no category to map to, the old group is
    // removed.
    Case cases[] {
        { rigTree("EVENT HORIZON"), 2 },
        { rigTree("BASSMAN BASS"), 3 },
        { stateTree("user", "BLUES CRUNCH"), -1 },
        { stateTree("factory", "HONKY TONK CRUNCH"), 1 },
        { stateTree({}, "HONKY TONK CRUNCH"), 1 },
        { stateTree("factory", {}), -1 },
        { stateTree("artist", "BASS - SVT GRIT"), -1 },
        { rigTree("NOT A FACTORY RIG"), -1 },
    };
    for (auto& c : cases)
    {
        // One key holds the old group as text and the other as a number, so both stored forms go
        // through each case.
        c.tree.setProperty("rigGroup", "COUNTRY", nullptr);
        c.tree.setProperty("lastBrowseGroup", 4, nullptr);
        migrateCountryGroup(c.tree);
        for (const char* key : { "rigGroup", "lastBrowseGroup" })
        {
            if (c.category < 0)
                EXPECT_FALSE(c.tree.hasProperty(key)) << c.tree.toXmlString();
            else
                EXPECT_EQ(c.tree[key], juce::var(c.category)) << c.tree.toXmlString();
        }
    }
    // An invalid tree has nowhere to store properties, so the call has to return without touching
    // it.
    EXPECT_NO_THROW(migrateCountryGroup(juce::ValueTree()));
}

TEST(CountryGroupMigration, SettingsLoseTheOldGroupAndKeepEverythingElse)
{
    const auto folder = juce::File::createTempFile("virn-country");
    ASSERT_TRUE(folder.createDirectory());
    // The fallback is an empty string, so an unset variable and an empty one look the same here,
    // and both end up unset below.
    const auto previous = juce::SystemStats::getEnvironmentVariable("VIRN_USER_DIR", {});
    setenv("VIRN_USER_DIR", folder.getFullPathName().toRawUTF8(), 1);
    const auto file = folder.getChildFile("ui-settings.json");
    ASSERT_TRUE(
        file.replaceWithText(R"({ "rigGroup": "COUNTRY", "lastGroup": 4, "browseGroup": 2, "defaultRig": "x" })"));

    migrateCountryGroupSettings();
    const auto parsed = juce::JSON::parse(file.loadFileAsString());
    ASSERT_NE(parsed.getDynamicObject(), nullptr);
    // Settings name no rig to take a category from, so the old group is removed, both as text and
    // as a number, and not mapped.
    EXPECT_FALSE(parsed.getDynamicObject()->hasProperty("rigGroup"));
    EXPECT_FALSE(parsed.getDynamicObject()->hasProperty("lastGroup"));
    EXPECT_EQ(int(parsed["browseGroup"]), 2);
    EXPECT_EQ(parsed["defaultRig"].toString(), "x");

    // a file nested far too deep is left alone
    juce::String deep = juce::String::repeatedString("[", 5000) + juce::String::repeatedString("]", 5000);
    // The 5000 nested arrays are valid JSON, so it is the depth that makes the migration leave the
    // file, old group included.
    ASSERT_TRUE(file.replaceWithText(R"({ "rigGroup": "COUNTRY", "x": )" + deep + " }"));
    migrateCountryGroupSettings();
    EXPECT_TRUE(file.loadFileAsString().contains("COUNTRY"));

    if (previous.isEmpty())
        unsetenv("VIRN_USER_DIR");
    else
        setenv("VIRN_USER_DIR", previous.toRawUTF8(), 1);
    folder.deleteRecursively();
}

TEST(RigIdentityMigration, RenamesFormerAndOlderFactoryNamesAndRetiresArtistRigs)
{
    struct Case
    {
        juce::var kind;
        juce::var name;
        juce::var expectKind;
        juce::var expectName;
        bool edited;
    };
    // User rigs keep their names, even those that match a former factory name. An artist rig
    // becomes a factory rig: with a known successor it takes that name and is marked edited,
    // otherwise its name becomes empty. The kind is compared exactly, so "Artist" keeps its kind
    // and artist properties, though its name is still updated.
    const Case cases[] {
        { {}, "ZOZEROZOVO DEFAULT", {}, "CHUGS", false },
        { "factory", "DEFAULT (PALM CHUG)", "factory", "CHUGS", false },
        { "user", "DEFAULT (PALM CHUG)", "user", "DEFAULT (PALM CHUG)", false },
        { "factory", "CHUG - CLASSIC TIGHT", "factory", "CHUG - TIGHT WAD", false },
        { "user", "CHUG - CLASSIC TIGHT", "user", "CHUG - CLASSIC TIGHT", false },
        { "artist", "SVT Classic - Grit (placeholder)", "factory", "BASS - SVT GRIT", true },
        { "artist", "Somebody's Rig", "factory", "", false },
        { "Artist", "CHUG - UNDERWATER", "Artist", "CHUG - DROWNING", false },
    };
    for (const auto& c : cases)
    {
        auto state = stateTree(c.kind, c.name);
        state.setProperty("rigArtist", "someone", nullptr);
        state.setProperty("rigArtistUrl", "https://example.invalid", nullptr);
        migrateRigIdentity(state);
        EXPECT_EQ(state["rigKind"], c.expectKind) << c.name.toString();
        EXPECT_EQ(state["rigName"], c.expectName) << c.name.toString();
        EXPECT_EQ(state.hasProperty("rigEdited"), c.edited) << c.name.toString();
        const bool artist = c.kind == juce::var("artist");
        EXPECT_EQ(state.hasProperty("rigArtist"), !artist) << c.name.toString();
        EXPECT_EQ(state.hasProperty("rigArtistUrl"), !artist) << c.name.toString();

        // The copy has to be a deep one, as a second handle would follow the next migration and
        // always compare equal.
        const auto once = state.createCopy();
        migrateRigIdentity(state);
        EXPECT_TRUE(state.isEquivalentTo(once)) << "idempotent: " << c.name.toString();
    }

    juce::ValueTree bare("VIRN");
    migrateRigIdentity(bare);
    // Without a name or kind there is nothing to migrate, and no defaults are written in.
    EXPECT_EQ(bare.getNumProperties(), 0);
}

} // namespace
} // namespace virn
