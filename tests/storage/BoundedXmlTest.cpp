#include "storage/BoundedXml.h"

#include <gtest/gtest.h>

namespace virn
{
namespace
{

juce::String nested(int depth)
{
    return juce::String::repeatedString("<a>", depth) + juce::String::repeatedString("</a>", depth);
}

TEST(BoundedXml, NestingIsCountedWhereTheParserWouldRecurse)
{
    struct Case
    {
        juce::String text;
        bool accepted;
    };
    const Case cases[] {
        { nested(kMaxUserXmlNesting), true },
        { nested(kMaxUserXmlNesting + 1), false },
        { "<r>" + juce::String::repeatedString("<b/>", 10000) + "</r>", true },
        { "<r a=\"" + juce::String::repeatedString("<x>", 500) + "\"/>", true },
        { "<r><!--" + juce::String::repeatedString("<x>", 500) + "--></r>", true },
        { "<r><![CDATA[" + juce::String::repeatedString("<x>", 500) + "]]></r>", true },
        { "not xml at all", false },
        { juce::String::repeatedString("<a>", 100000), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseBoundedXml(c.text) != nullptr, c.accepted) << c.text.substring(0, 60);
}

TEST(BoundedXml, FilesAreReadWithinTheirLimits)
{
    const juce::TemporaryFile temp(".virnrig");
    const auto file = temp.getFile();
    EXPECT_FALSE(readBoundedValueTree(file).isValid()) << "missing";
    ASSERT_TRUE(file.replaceWithText("<VIRN_RIG name=\"x\"><PARAMS ampGain=\"0.5\"/></VIRN_RIG>"));
    const auto tree = readBoundedValueTree(file);
    ASSERT_TRUE(tree.hasType("VIRN_RIG"));
    EXPECT_EQ(tree.getChildWithName("PARAMS")["ampGain"].toString(), "0.5");
    ASSERT_TRUE(file.replaceWithText(nested(1000)));
    EXPECT_FALSE(readBoundedValueTree(file).isValid());
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        out.setPosition(0);
        out.truncate();
        out.writeText("<VIRN_RIG>", false, false, nullptr);
        juce::MemoryBlock padding(size_t(1024 * 1024), true);
        for (int i = 0; i < 97; ++i)
            out.write(padding.getData(), padding.getSize());
    }
    EXPECT_GT(file.getSize(), kMaxUserXmlFileBytes);
    EXPECT_FALSE(readBoundedValueTree(file).isValid()) << "too large to be a rig";
}

} // namespace
} // namespace virn
