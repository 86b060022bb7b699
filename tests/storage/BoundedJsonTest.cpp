#include "storage/BoundedJson.h"
#include "storage/UserDataStore.h"

#include <gtest/gtest.h>

#include <string>

#include <cstdlib>

using namespace virn;

namespace
{
juce::String repeated(const juce::String& piece, int times)
{
    const auto one = piece.toStdString();
    std::string s;
    s.reserve(one.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        s += one;
    return juce::String(s);
}

juce::String nested(int levels) { return repeated("[", levels) + repeated("]", levels); }
} // namespace

TEST(BoundedJson, NestingIsCountedOutsideStringsOnly)
{
    const struct
    {
        juce::String text;
        int limit;
        bool within;
    } cases[] = {
        { nested(3), 3, true },
        { nested(4), 3, false },
        { "{\"a\": [{\"b\": []}]}", 4, true },
        { "{\"a\": [{\"b\": []}]}", 3, false },
        { "[\"[[[[\"]", 1, true },          // brackets inside a string
        { "[\"\\\"[[[[\"]", 1, true },      // after an escaped quote the string goes on
        { "['[[[[']", 1, true },            // the framework also reads single-quoted strings
        { "[\"it's\", [[]]]", 3, true },    // an apostrophe inside a double-quoted string
        { "[\"it's\", [[[]]]]", 3, false }, // and the nesting after it still counts
        { "]]]]" + nested(2), 2, true },    // stray closers do not earn credit
        { "[\"unterminated \\", 1, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonNestingWithin(c.text, c.limit), c.within) << c.text;
}

// Text nested deeper than the bound is refused before the framework's parser (which recurses
// once per level) sees it; text within it parses as before.
TEST(BoundedJson, DeepTextIsRefusedAndTheRestParses)
{
    juce::var out = 5;
    EXPECT_TRUE(parseBoundedJson(nested(100000), out).failed());
    EXPECT_TRUE(out.isVoid());
    EXPECT_TRUE(parseBoundedJson(repeated("{\"a\":", 100000)).isVoid());
    EXPECT_TRUE(parseBoundedJson(nested(kMaxUserJsonNesting + 1)).isVoid());
    EXPECT_TRUE(parseBoundedJson(nested(kMaxUserJsonNesting)).isArray());
    EXPECT_EQ(parseBoundedJson("{\"k\": [1, 2]}").getProperty("k", {}).size(), 2);
    EXPECT_TRUE(parseBoundedJson("{\"k\": ").isVoid());
}

// The settings file in the user's folder, nested far too deep, reads as missing.
TEST(BoundedJson, UiSettingsFileNestedTooDeepReadsAsMissing)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("virn-bounded-json-" + juce::Uuid().toString());
    dir.createDirectory();
    setenv("VIRN_USER_DIR", dir.getFullPathName().toRawUTF8(), 1);
    const auto settings = dir.getChildFile("ui-settings.json");
    settings.replaceWithText("{\"scale\": 2, \"deep\": " + nested(100000) + "}");
    EXPECT_TRUE(readUiSetting("scale").isVoid());
    settings.replaceWithText("{\"scale\": 2}");
    EXPECT_EQ(static_cast<int>(readUiSetting("scale")), 2);
    unsetenv("VIRN_USER_DIR");
    dir.deleteRecursively();
}
