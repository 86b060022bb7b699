// Device names as audio systems really report them, and names no interface has: punctuation,
// underscores, tabs and line breaks, letters outside ASCII, upper case, very long names and
// searches of odd characters. The table answers each at once, with the row a player expects or
// none.
#include "ui/panels/InterfaceTable.h"

#include <gtest/gtest.h>

using namespace virn::ui;

TEST(InterfaceLookupSweep, OddDeviceNamesFindTheirRowOrNone)
{
    const struct
    {
        const char* deviceName; // UTF-8
        int row;
    } cases[] = {
        { "Focusrite Scarlett 2i2 4th Gen (ASIO)", 2 },
        { "SCARLETT 2I2 USB", 5 },
        { "Scarlett_2i2_USB", 5 },
        { "Scarlett\t2i2\nUSB", 5 },
        { "hw:CARD=USB,DEV=0 Scarlett 2i2 USB", 5 },
        { "Analogue 1 + 2 (Focusrite USB Audio)", -1 },
        { "MOTU M2 (1)", 20 },
        { "m2", 20 },
        { "M2 Audio", -1 },
        { "Universal Audio Volt 2 Gen 2", 10 },
        { "Volt 276 \xe2\x80\x93 Universal Audio", 12 },
        { "Line 6 HX Stomp", 0 },
        { "Axe-Fx III", 0 },
        { "Audient iD14 \xc3\xa4\xc3\xb6\xc3\xbc", 25 },
        { "\xef\xbc\xad\xef\xbc\xaf\xef\xbc\xb4\xef\xbc\xb5 \xef\xbc\xad\xef\xbc\x92", -1 }, // full-width letters
        { "\xf0\x9f\x8e\xb8 Babyface Pro FS \xf0\x9f\x8e\xb8", 49 },
        { "Zen Goo", -1 },
        { "SSL 2+", 44 },
        { "Other / not listed", -1 },
        { "\xe2\x80\x94\xe2\x80\x94", -1 },
        { "Built-in Audio Analog Stereo", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchInterfaceName(juce::String::fromUTF8(c.deviceName)), c.row) << c.deviceName;

    // A name far longer than any device reports still names its interface.
    const auto longName = juce::String::repeatedString("Pro Audio Device ", 2000) + "UMC404HD";
    EXPECT_EQ(matchInterfaceName(longName), 47);
    EXPECT_EQ(matchInterfaceName(juce::String::repeatedString("x", 100000)), -1);
}

TEST(InterfaceLookupSweep, NamesOutsideTheTableAreNotRows)
{
    for (const char* name : { "Focusrite Scarlett 2i2 (4th Gen) ", " MOTU M2", "MOTU  M2", "motu m2", "MOTU M2\n",
                              "PLAY TEST", "Other", "Modeler as interface", "" })
        EXPECT_EQ(findInterfaceIndex(juce::String::fromUTF8(name)), -1) << "[" << name << "]";
    EXPECT_EQ(findInterfaceIndex(juce::String::repeatedString("MOTU M2", 1000)), -1);
}

TEST(InterfaceLookupSweep, OddSearchesListOnlyWhatTheyName)
{
    const auto listed = [](const char* search) {
        juce::Array<int> rows;
        const auto& table = interfaceTable();
        for (size_t i = 0; i < table.size(); ++i)
            if (interfaceMatchesSearch(table[i], juce::String::fromUTF8(search)))
                rows.add(int(i));
        return rows;
    };
    EXPECT_EQ(listed("  ").size(), 54) << "blanks are no search";
    EXPECT_EQ(listed("(((").size(), 54) << "nor is punctuation alone";
    EXPECT_EQ(listed("\xf0\x9f\x8e\xb8").size(), 54) << "nor an emoji alone";
    EXPECT_EQ(listed("zen \xf0\x9f\x8e\xb8"), juce::Array<int>({ 51, 52, 53 })) << "beside a word it is a blank";
    EXPECT_EQ(listed("MOTU\tM4"), juce::Array<int>({ 21, 53 }));
    EXPECT_EQ(listed("scarlett-solo"), juce::Array<int>({ 1, 4, 53 }));
    EXPECT_EQ(listed("SSL 2+"), juce::Array<int>({ 42, 43, 44, 53 }));
    EXPECT_EQ(listed("apollo twin mkii x"), juce::Array<int>({ 53 })) << "every word must start a word";
}
