/*
 * Checks that parseSetlist turns "kind|name" lines into entries and that setlistText turns them
 * back into the same text. Kind 1 is looked up in the factory table and kind 2 in the list of user
 * names passed in; a line that matches neither is dropped.
 */
#include "rig/Setlist.h"
#include "rig/FactoryRig.h"

#include <gtest/gtest.h>

namespace virn::test
{
namespace
{

TEST(Setlist, ReadsOnlyRigsThatExistAtMostSixAndWritesThemBack)
{
    const juce::String chugs = factoryRigs()[0].name;
    const juce::StringArray users { "My Lead", "a|b", "Clean" };
    // The second "2|My Lead" and the second factory line are the fifth and sixth entries taken, so
    // the closing "2|Clean" is cut off although that rig exists. Skipped lines do not use up a
    // place.
    const auto text =
        "1|" + chugs
        + "\r\n2|My Lead\n 2|a|b\n2|Gone\n3|ARTIST\n|nameless\nnot a line\n1|NO SUCH RIG\n2|\n2|Clean\n2|My Lead\n1|"
        + chugs + "\n2|Clean";
    const auto entries = parseSetlist(text, users);
    const std::vector<SetlistEntry> expected { { RigKind::factory, 0, chugs },   { RigKind::user, -1, "My Lead" },
                                               { RigKind::user, -1, "a|b" },     { RigKind::user, -1, "Clean" },
                                               { RigKind::user, -1, "My Lead" }, { RigKind::factory, 0, chugs } };
    EXPECT_EQ(entries, expected) << "kind before the first |, names compared exactly, duplicates kept, six at most";
    EXPECT_EQ(setlistText(entries), "1|" + chugs + "\n2|My Lead\n2|a|b\n2|Clean\n2|My Lead\n1|" + chugs);
    EXPECT_EQ(parseSetlist(setlistText(entries), users), entries);
    EXPECT_TRUE(parseSetlist("2|my lead", users).empty()) << "letter case counts";
    EXPECT_TRUE(parseSetlist("", users).empty());
}

// A settings file edited by hand: the kind is the number the line starts with, signed or not,
// and a number past any int names no kind rather than the one it would wrap round to.
TEST(Setlist, TheKindIsTheWholeNumberBeforeTheBar)
{
    const juce::StringArray users { "Lead" };
    struct Case
    {
        const char* line;
        bool taken;
    };
    // 4294967298 is 2 to the power 32 plus 2, and 18446744073709551618 is 2 to the power 64 plus
    // 2; cut to 32 bits, both would turn into 2 and be taken as a user rig.
    const std::vector<Case> cases {
        { "2|Lead", true },
        { "  2|Lead", true },
        { "+2|Lead", true },
        { " +2|Lead", true },
        { "02|Lead", true },
        { "2x|Lead", true },
        { "-2|Lead", false },
        { "+-2|Lead", false },
        { "|Lead", false },
        { "4294967298|Lead", false },
        { "18446744073709551618|Lead", false },
        { "2147483650|Lead", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSetlist(c.line, users).size(), c.taken ? 1u : 0u) << c.line;
}

} // namespace
} // namespace virn::test
