/*
 * Holds the bounded XML readers to what they accept and refuse, both for text in memory and for
 * files. A refused input gives a null element or an invalid tree, and the forms that take a second
 * argument also give a reason. The hostile cases compare that reason, because null alone does not
 * show which rule refused the text. Inputs sized by the kMaxUserXml constants sit at a limit or
 * just past it and move with it when it changes.
 */
#include "storage/BoundedXml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace virn
{
namespace
{

// Each element sits inside the one before, so depth is also the number of elements; nested(2) is
// <a><a></a></a>.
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
    // Siblings do not add up: 10000 <b/> inside <r> are still two levels deep. Tags inside an
    // attribute value, a comment or a CDATA section are text, so 500 of them open no level.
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
        // The inner scope closes the stream, so all bytes are in the file before its size is
        // checked and it is read.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        // A FileOutputStream on an existing file starts at its end; without going back and
        // truncating, the nested text from the step above would stay in front.
        out.setPosition(0);
        out.truncate();
        out.writeText("<VIRN_RIG>", false, false, nullptr);
        juce::MemoryBlock padding(size_t(1024 * 1024), true);
        // 97 blocks of 1 MiB make 101711872 bytes after the opening tag. The size check below
        // fails if the limit is ever raised past that, when this file would no longer test it.
        for (int i = 0; i < 97; ++i)
            out.write(padding.getData(), padding.getSize());
    }
    EXPECT_GT(file.getSize(), kMaxUserXmlFileBytes);
    EXPECT_FALSE(readBoundedValueTree(file).isValid()) << "too large to be a rig";
}

// A file is text by its byte-order mark, and one holding nothing but a mark reads as an empty one.
TEST(BoundedXml, ByteOrderMarksAreReadAsTheirText)
{
    const juce::TemporaryFile temp(".virnrig");
    const auto file = temp.getFile();
    // The reason for an empty text is taken from the parser itself, so the lone marks are compared
    // with it whatever its wording.
    juce::String emptyWhy;
    EXPECT_EQ(parseBoundedXml({}, emptyWhy), nullptr);
    // The last two rows are UTF-16, low byte first: a mark of 2 bytes and four characters of 2
    // bytes each. Their length of 10 is given because the string would otherwise end at the first
    // zero byte. They read as </a>, which is refused, and <a/>, which parses.
    const struct
    {
        std::string bytes;
        bool parses;
    } cases[] = {
        { "\xef\xbb\xbf", false },
        { "\xef\xbb\xbf<VIRN_RIG/>", true },
        { "\xff\xfe", false },
        { std::string("\xff\xfe<\0/\0a\0>\0", 10), false },
        { std::string("\xff\xfe<\0a\0/\0>\0", 10), true },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        juce::String why;
        const auto xml = readBoundedXmlFile(file, why);
        EXPECT_EQ(xml != nullptr, c.parses) << c.bytes.size() << " bytes";
        // Only the lone marks are this short, 3 and 2 bytes; the other rows have 10 or more.
        if (c.bytes.size() <= 3)
        {
            EXPECT_EQ(why, emptyWhy) << "a lone mark is an empty text";
        }
    }
}

// What the framework's parser would hang, overflow the stack or run out of memory on, each as it
// was sent: refused with a reason before the parser sees it, within a fraction of a second.
TEST(BoundedXml, HostileFormsAreRefusedWithAReason)
{
    // The text itself is shallow: the 50000 levels would appear only when &e; is expanded, so
    // counting the tags of the body alone would miss them.
    const juce::String deepEntity =
        "<!DOCTYPE r [<!ENTITY e \"" + juce::String::repeatedString("<a>", 50000) + "\">]><r>&e;</r>";
    // l0 holds 100 elements, each of l1 to l5 repeats the one before 30 times, and the body
    // repeats l5 30 times. Expanded, that is 100 * 30^6 = 72.9 billion elements from a few
    // kilobytes of text.
    juce::String laughs = "<!DOCTYPE r [<!ENTITY l0 \"" + juce::String::repeatedString("<b x='1'/>", 100) + "\">";
    for (int k = 1; k < 6; ++k)
        laughs << "<!ENTITY l" << k << " \"" << juce::String::repeatedString("&l" + juce::String(k - 1) + ";", 30)
               << "\">";
    laughs << "]><VIRN_RIG name=\"x\">" << juce::String::repeatedString("&l5;", 30) << "</VIRN_RIG>";
    juce::String manyNames = "<r>";
    // The loop includes its end value, so the n names alone are one more than the limit, before r
    // is counted.
    for (int k = 0; k <= kMaxUserXmlNames; ++k)
        manyNames << "<n" << k << "/>";
    manyNames << "</r>";
    // Some rows differ from a valid text by one detail. The XML declaration passes but the
    // instruction after it does not. D800 is a surrogate, and 110000 is one past the last code
    // point, 10FFFF. Text counts towards the element limit: half the limit in <b/>, each with an x
    // before it, is refused as well.
    const struct
    {
        juce::String text, reason;
    } cases[] = {
        { "<VIRN_RIG name=\"x\"><?p?>y<PARAMS/></VIRN_RIG>", "processing instruction" },
        { "<?xml version=\"1.0\"?><?style x?><r/>", "processing instruction" },
        { "<!DOCTYPE r [<!ENTITY a \"&a;\">]><VIRN_RIG name=\"x\"><PARAMS v=\"&a;\"/>&a;</VIRN_RIG>", "DOCTYPE" },
        { deepEntity, "DOCTYPE" },
        { laughs, "DOCTYPE" },
        { "<r><!ELEMENT r ANY></r>", "declaration" },
        { "<r>&nbsp;</r>", "entity" },
        { "<r a=\"&e;\"/>", "entity" },
        { "<r a=\"&#x", "character number" },
        { "<r>&#12", "character number" },
        { "<r>&#0;</r>", "no character" },
        { "<r>&#xD800;</r>", "no character" },
        { "<r>&#x110000;</r>", "no character" },
        { nested(kMaxUserXmlNesting + 1), "deeper than" },
        { "<r>" + juce::String::repeatedString("<b/>", kMaxUserXmlElements) + "</r>", "elements" },
        { "<r>" + juce::String::repeatedString("x<b/>", kMaxUserXmlElements / 2) + "</r>", "elements" },
        { "<r" + juce::String::repeatedString(" a=\"1\"", kMaxUserXmlAttributes + 1) + "/>", "attributes" },
        { manyNames, "different names" },
        { "<a><b></a></b>", kXmlNotWellFormed },
        { "<r a=1/>", kXmlNotWellFormed },
        { "<r>", kXmlNotWellFormed },
    };
    for (const auto& c : cases)
    {
        // The clock starts before the parse and is read after it, so a row that is refused only
        // after long work fails too.
        const auto started = std::chrono::steady_clock::now();
        juce::String why;
        EXPECT_EQ(parseBoundedXml(c.text, why), nullptr) << c.text.substring(0, 80);
        EXPECT_TRUE(why.contains(c.reason)) << why << " for " << c.text.substring(0, 80);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.text.substring(0, 80);
    }
}

// The form the program writes, and what hand-edited files add to it, reads as before.
TEST(BoundedXml, ThePlainFormParsesWithItsEntitiesAndDeclaration)
{
    // The odd spellings are deliberate input: an entity name in capitals, a bare < in an attribute
    // value, a space in </E > and an instruction after the root. The same instruction inside the
    // root is refused, but reading ends where the root closes.
    const auto text =
        juce::String::fromUTF8("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n"
                               "<VIRN_RIG name=\"R&amp;B &#233;&#x1F3B8;\" q='&QUOT;&lt;x&gt;&apos;' c=\"<\">"
                               "<PARAMS ampGain=\"0.5\" />text &amp; more<![CDATA[<not an element>]]><!-- <x> -->"
                               "<E>&#65;</E ></VIRN_RIG>\n"
                               "trailing words the parser never reads <?p?>");
    const juce::TemporaryFile temp(".virnrig");
    ASSERT_TRUE(temp.getFile().replaceWithText(text, false, false, nullptr));
    juce::String why;
    const auto xml = readBoundedXmlFile(temp.getFile(), why);
    ASSERT_NE(xml, nullptr) << why;
    EXPECT_TRUE(why.isEmpty());
    EXPECT_EQ(xml->getStringAttribute("name"), juce::String::fromUTF8("R&B \xc3\xa9\xf0\x9f\x8e\xb8"));
    EXPECT_EQ(xml->getStringAttribute("q"), "\"<x>'");
    EXPECT_EQ(xml->getStringAttribute("c"), "<");
    EXPECT_EQ(xml->getChildByName("PARAMS")->getDoubleAttribute("ampGain"), 0.5);
    EXPECT_TRUE(xml->getAllSubText().contains("<not an element>"));
    EXPECT_EQ(xml->getChildByName("E")->getAllSubText(), "A");

    // Bytes that are not UTF-8 are read as the framework reads them (Windows-1252).
    const char legacyBytes[] = "<r n=\"caf\xe9\"/>";
    // The size leaves out the literal's closing zero byte. In UTF-8 the byte e9 must be followed
    // by two continuation bytes; here a quote follows, so the text is not UTF-8 and e9 becomes é.
    ASSERT_TRUE(temp.getFile().replaceWithData(legacyBytes, sizeof(legacyBytes) - 1));
    const auto legacy = readBoundedXmlFile(temp.getFile(), why);
    ASSERT_NE(legacy, nullptr) << why;
    EXPECT_EQ(legacy->getStringAttribute("n"), juce::String::fromUTF8("caf\xc3\xa9"));
}

} // namespace
} // namespace virn
