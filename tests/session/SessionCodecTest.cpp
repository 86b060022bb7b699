// The low-level forms of the session state: the host blob, the framework's block text
// and the zlib streams of embedded files, with the bounds that hostile data meets.
#include "session/SessionCodec.h"

#include <gtest/gtest.h>

using namespace virn::session;

namespace
{

// Callers pass a Random with a fixed seed, so each run sees the same bytes. Noise also barely
// compresses, which keeps the zlib tests from passing on easy data.
juce::MemoryBlock randomBlock(juce::Random& r, size_t size)
{
    juce::MemoryBlock b(size);
    for (size_t i = 0; i < size; ++i)
        static_cast<uint8_t*>(b.getData())[i] = uint8_t(r.nextInt(256));
    return b;
}

// Lays out magic, length, text and one closing zero byte, with both integers little-endian, so
// 0x21324356 comes out as the characters VC2!. The length is taken as given and not from the text,
// which lets a case declare a false one.
juce::MemoryBlock blob(uint32_t magic, int32_t length, const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(int(magic));
    out.writeInt(length);
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

} // namespace

TEST(SessionCodec, BlockTextDecodesWhatTheFrameworkEncodes)
{
    juce::Random r(7);
    // Six bits go into each character, so 3 bytes fill 4 characters exactly, while 64 bytes need
    // 86 with bits left over. The sizes cover both kinds, and the empty block.
    for (size_t size : { size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(63), size_t(64),
                         size_t(65), size_t(1000), size_t(4097) })
    {
        const auto original = randomBlock(r, size);
        juce::MemoryBlock decoded;
        ASSERT_TRUE(decodeBlockText(original.toBase64Encoding(), decoded, 1 << 20)) << size;
        ASSERT_EQ(decoded.getSize(), original.getSize());
        if (size > 0) // the framework compares empty blocks through a null pointer
        {
            EXPECT_EQ(decoded, original) << size;
        }
    }
}

TEST(SessionCodec, BlockTextRefusesCountsItsCharactersCannotHold)
{
    juce::MemoryBlock out;
    const auto good = juce::MemoryBlock("abcdef", 6).toBase64Encoding();
    // Six bytes are 48 bits, so the body has 8 characters. A declared 7 would need 56 bits, or 10
    // characters, and must be refused rather than padded.
    const auto body = good.fromFirstOccurrenceOf(".", false, false);

    struct Case
    {
        juce::String text;
        const char* why;
    };
    const Case cases[] = {
        { "4000000000." + body, "declared count far beyond the characters" },
        { "7." + body, "one byte more than the characters hold" },
        { "-6." + body, "negative count" },
        { " 6." + body, "count with a space" },
        { "6e1." + body, "count that is not decimal digits" },
        { "." + body, "no count" },
        { "6" + body, "no dot" },
        { "", "empty" },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decodeBlockText(c.text, out, 1 << 20)) << c.why;

    // The limit is inclusive: 6 bytes pass with a limit of 6 and fail with 5.
    EXPECT_TRUE(decodeBlockText(good, out, 6));
    EXPECT_FALSE(decodeBlockText(good, out, 5)) << "count above the caller's limit";
}

TEST(SessionCodec, ZlibInflatesWithinItsLimitOnly)
{
    juce::Random r(3);
    const auto original = randomBlock(r, 100000);
    const auto packed = deflateZlib(original.getData(), original.getSize());
    ASSERT_GE(packed.getSize(), 2u);
    // The low digit 8 names deflate, and the high digit 7 means a window of 2 to the power 7 + 8,
    // or 32 KiB.
    EXPECT_EQ(static_cast<const uint8_t*>(packed.getData())[0], 0x78) << "zlib header, 15-bit window";

    juce::MemoryBlock out;
    ASSERT_TRUE(inflateZlib(packed, out, original.getSize()));
    EXPECT_EQ(out, original);
    EXPECT_FALSE(inflateZlib(packed, out, original.getSize() - 1)) << "one byte over the limit";

    // A bomb: 64 MiB of zeros packs into about 64 KiB.
    juce::MemoryBlock zeros(64u << 20, true);
    const auto bomb = deflateZlib(zeros.getData(), zeros.getSize());
    EXPECT_LT(bomb.getSize(), 200000u);
    EXPECT_FALSE(inflateZlib(bomb, out, maxEmbeddedFileBytes));
    // A refusal has to leave the output empty, not holding what was inflated before the limit was
    // reached.
    EXPECT_EQ(out.getSize(), 0u);

    juce::MemoryBlock truncated(packed.getData(), packed.getSize() / 2);
    EXPECT_FALSE(inflateZlib(truncated, out, 1 << 20)) << "stream cut in half";
    juce::MemoryBlock garbage = randomBlock(r, 300);
    EXPECT_FALSE(inflateZlib(garbage, out, 1 << 20));
    EXPECT_FALSE(inflateZlib(juce::MemoryBlock(), out, 1 << 20));
    // This stream is well formed and ends properly, so only its empty result can refuse it. The
    // session file tests expect the same stream to recover no file.
    const auto empty = deflateZlib("", 0);
    EXPECT_FALSE(inflateZlib(empty, out, 1 << 20)) << "a stream of zero bytes counts as absent";
}

TEST(SessionCodec, StateBlobIsTheFrameworksXmlBinaryForm)
{
    juce::XmlElement xml("VIRN");
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x9c escape. The name has 5 characters but 6 bytes, so a length counted in characters would
    // show up below.
    xml.setAttribute("rigName", juce::String(juce::CharPointer_UTF8("BL\xc3\x9c"
                                                                    "ES")));
    xml.createNewChildElement("PARAM")->setAttribute("id", "ampGain");
    juce::MemoryBlock ours;
    encodeStateXml(xml, ours);
    juce::MemoryBlock frameworks;
    juce::AudioProcessor::copyXmlToBinary(xml, frameworks);
    EXPECT_EQ(ours, frameworks);

    auto* bytes = static_cast<const uint8_t*>(ours.getData());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "VC2!");
    const uint32_t length =
        uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    // The 9 bytes outside the length are 4 of magic, 4 of length and the closing zero.
    EXPECT_EQ(length, ours.getSize() - 9);
    EXPECT_EQ(bytes[ours.getSize() - 1], 0);
    const std::string text(reinterpret_cast<const char*>(bytes + 8), length);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);

    auto back = decodeStateXml(ours.getData(), int(ours.getSize()));
    ASSERT_NE(back, nullptr);
    // With false, the order of attributes has to match as well.
    EXPECT_TRUE(back->isEquivalentTo(&xml, false));
}

TEST(SessionCodec, StateBlobRefusesWhatIsNotAState)
{
    const std::string xml = "<VIRN a=\"1\"/>";
    struct Case
    {
        juce::MemoryBlock data;
        const char* why;
    };
    // Where the bytes are bad UTF-8, the magic and length are right, so only the text can be
    // refused: 14 is 13 bytes of text plus the zero. 0xf0 announces four bytes but a quote
    // follows, and 0xc0 0xaf is a two-byte spelling of the slash.
    const Case cases[] = {
        { juce::MemoryBlock("VC2!", 4), "4 bytes" },
        { blob(0x21324356, 0, xml), "length 0" },
        { blob(0x21324356, -5, xml), "negative length" },
        { blob(0x21324357, int(xml.size()), xml), "wrong magic" },
        { blob(0x21324356, int(xml.size()), "not xml at all"), "plain text" },
        { blob(0x21324356, 14, "<VIRN a=\"\xf0\"/>"), "a UTF-8 lead byte without its continuation" },
        { blob(0x21324356, 15, "<VIRN a=\"\xc0\xaf\"/>"), "an overlong UTF-8 form" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeStateXml(c.data.getData(), int(c.data.getSize())), nullptr) << c.why;

    // A length beyond the data reads what is there.
    auto longer = blob(0x21324356, 1 << 30, xml);
    // The blob is 22 bytes in all, so the declared length has to be cut to the 14 that follow the
    // header.
    auto parsed = decodeStateXml(longer.getData(), int(longer.getSize()));
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->getIntAttribute("a"), 1);
    EXPECT_EQ(decodeStateXml(nullptr, 100), nullptr);
}

TEST(SessionCodec, DeeplyNestedXmlIsRefusedBeforeParsing)
{
    // The framework's parser recurses for each level, so depth must be checked before it runs. The
    // deep text closes all its tags, leaving depth as the only ground for refusal. In the shallow
    // one, a scan that counted the quoted <b> would see 100 levels instead of 50.
    std::string deep, shallow;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    for (int i = 0; i < 200000; ++i)
        deep += "</a>";
    for (int i = 0; i < 50; ++i)
        shallow += "<a x=\"<b>\">";
    for (int i = 0; i < 50; ++i)
        shallow += "</a>";
    auto d = blob(0x21324356, int(deep.size()), deep);
    EXPECT_EQ(decodeStateXml(d.getData(), int(d.getSize())), nullptr);
    auto s = blob(0x21324356, int(shallow.size()), shallow);
    EXPECT_NE(decodeStateXml(s.getData(), int(s.getSize())), nullptr)
        << "markup inside attribute values is not nesting";
}
