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

} // namespace
} // namespace virn::test
