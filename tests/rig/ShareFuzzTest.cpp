// Share codes and share files that someone else made, damaged on the way or on purpose:
// truncated, bits flipped, sizes and paths chosen to hurt, and a deflate bomb. Every case ends
// in a share or in a message; nothing is written outside the folder it was unpacked into, and
// no case allocates past the caps (checked under an address-space limit where the build allows).
#include "rig/RigEmbed.h"
#include "rig/ShareTree.h"
#include "storage/BoundedXml.h"
#include "support/AddressSpaceLimit.h"
#include "support/TempUserFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace virn::test
{
namespace
{

struct Seeds
{
    TempUserFolder folder;
    juce::ValueTree share;
    juce::String code, text;

    Seeds()
    {
        juce::ValueTree rig("VIRN_RIG"), files("FILES");
        rig.setProperty("name", "Fuzz", nullptr);
        files.setProperty("ir0", folder.write("src/cab.wav", noiseBytes(700)).getFullPathName(), nullptr);
        files.setProperty("ampCapture", folder.write("src/amp.nam", noiseBytes(90, 3)).getFullPathName(), nullptr);
        files.setProperty("ir1", "virn-factory:IRs/x.wav", nullptr);
        rig.appendChild(files, nullptr);
        share = share::makeShare(rig, share::appVersion, "Kim", {});
        code = share::encodeShareCode(share);
        text = share::treeToXmlText(share);
    }
};

// Everything a received share goes through on its way in, with the files unpacked under `into`.
juce::String takeIn(const share::ShareReadResult& result, const juce::File& into)
{
    if (result.error.isNotEmpty() || !result.tree.isValid())
        return result.error.isNotEmpty() ? result.error : juce::String("invalid");
    auto rig =
        share::rigFromShare(result.tree, { into.getChildFile("C"), into.getChildFile("I"), into.getChildFile("B") });
    if (rig.isValid())
        RigStore::extractEmbedded(rig, into.getChildFile("Rigs/Files/Fuzz"));
    return {};
}

struct Lcg
{
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    int below(int n) { return n <= 0 ? 0 : int((next() >> 8) % uint32_t(n)); }
};

juce::String flipBits(const juce::String& s, Lcg& rng, int flips)
{
    std::string bytes = s.toStdString();
    for (int i = 0; i < flips && !bytes.empty(); ++i)
        bytes[size_t(rng.below(int(bytes.size())))] ^= char(1 << rng.below(8));
    return juce::String::fromUTF8(bytes.data(), int(bytes.size()));
}

juce::String hostileText(const Seeds& s, Lcg& rng)
{
    static const char* const names[] = {
        "../../../etc/passwd.wav", "/tmp/abs.nam", "\\\\srv\\s\\x.wav", "..", ".", "a.sh", "x.wav\n", ""
    };
    static const char* const sizes[] = { "99999999999999.AAAA", "67108865.", "2147483647.AA", "-1.AAAA", "12.", "9" };
    static const char* const refs[] = { "virn-factory:IRs/../../x.wav", "virn-factory:builtin/../../x",
                                        "\\\\srv\\share\\a.wav", "virn-factory:Captures/%2e%2e/x.nam",
                                        "virn-factory:" };
    auto t = s.text;
    t = t.replace("name=\"cab.wav\"", "name=\"" + juce::String(names[rng.below(8)]) + "\"");
    if (rng.below(2) == 0)
    {
        const int at = t.indexOf("data=\"") + 6;
        const int end = t.indexOfChar(at, '.');
        t = t.substring(0, at) + sizes[rng.below(6)] + t.substring(end + 1);
    }
    t = t.replace("virn-factory:IRs/x.wav", refs[rng.below(5)]);
    return t;
}

TEST(ShareFuzz, DamagedAndHostileSharesEndInAMessageAndStayInTheirFolder)
{
    Seeds seeds;
    const auto into = seeds.folder.dir.getChildFile("in");
    const auto outside = seeds.folder.dir.getChildFile("outside");
    outside.createDirectory();
    Lcg rng { 20261227u };
    int cases = 0, taken = 0;
    auto run = [&](const share::ShareReadResult& result) {
        ++cases;
        taken += takeIn(result, into).isEmpty() ? 1 : 0;
    };
    for (int cut = 0; cut < seeds.code.length(); cut += juce::jmax(1, seeds.code.length() / 97))
        run(share::readPastedShare(seeds.code.substring(0, cut)));
    for (int cut = 0; cut < seeds.text.length(); cut += juce::jmax(1, seeds.text.length() / 61))
        run(share::validateShare(parseBoundedXml(seeds.text.substring(0, cut))));
    for (int i = 0; i < 300; ++i)
    {
        run(share::readPastedShare(flipBits(seeds.code, rng, 1 + rng.below(4))));
        run(share::validateShare(parseBoundedXml(flipBits(seeds.text, rng, 1 + rng.below(6)))));
    }
    for (int i = 0; i < 120; ++i)
    {
        const auto text = hostileText(seeds, rng);
        run(share::validateShare(parseBoundedXml(text)));
        juce::ValueTree wrapped;
        if (const auto xml = parseBoundedXml(text))
            run(share::readPastedShare(share::encodeShareCode(juce::ValueTree::fromXml(*xml))));
        const auto file = seeds.folder.writeText("drop/share.virnpreset", text);
        run(share::validateShare(readBoundedXmlFile(file)));
    }
    EXPECT_GT(taken, 0) << "the undamaged parts of the runs were taken in";
    EXPECT_GT(cases, 1000);
    EXPECT_TRUE(outside.findChildFiles(juce::File::findFilesAndDirectories, true).isEmpty());
    for (const auto& file : seeds.folder.dir.getChildFile("in").findChildFiles(juce::File::findFiles, true, "*"))
    {
        EXPECT_TRUE(file.isAChildOf(into.getChildFile("Rigs/Files/Fuzz"))) << file.getFullPathName();
        EXPECT_TRUE(file.hasFileExtension("wav;nam;aif;aiff;flac")) << file.getFullPathName();
    }
}

// A code whose text inflates to far more than any share: refused once the cap is passed.
juce::String deflateBombCode(juce::int64 inflatedBytes)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream deflater(compressed, 1, -15);
        deflater.write("<VIRN_SHARE name=\"", 18);
        std::vector<char> zeros(1 << 20, 'a');
        for (juce::int64 done = 0; done < inflatedBytes; done += juce::int64(zeros.size()))
            deflater.write(zeros.data(), zeros.size());
        deflater.flush();
    }
    auto code = juce::Base64::toBase64(compressed.getData(), compressed.getDataSize());
    return "VRN1-" + code.replaceCharacter('+', '-').replaceCharacter('/', '_').trimCharactersAtEnd("=");
}

TEST(ShareFuzz, DeflateBombsAndHostileSizesStayWithinTheCapsUnderAnAddressSpaceLimit)
{
    const auto bomb = deflateBombCode(share::kMaxShareTextBytes + (juce::int64(64) << 20));
    EXPECT_LT(bomb.length(), 1 << 20) << "the bomb is small; what it inflates to is not";
    juce::String hugeData = "<VIRN_SHARE><VIRN_RIG name=\"x\"/><EMBED><FILE name=\"a.wav\" data=\"999999999999.AAAA\"/>"
                            "</EMBED></VIRN_SHARE>";
    auto check = [&] {
        const auto result = share::readPastedShare(bomb);
        if (result.error != "That isn't a VIRN preset (it couldn't be read).")
            return false;
        juce::ValueTree rig("VIRN_RIG"), embed("EMBED"), file("FILE");
        file.setProperty("name", "a.wav", nullptr);
        file.setProperty("data", "999999999999.AAAA", nullptr);
        embed.appendChild(file, nullptr);
        rig.appendChild(embed, nullptr);
        TempUserFolder folder;
        return RigStore::extractEmbedded(rig, folder.dir) == 0;
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    EXPECT_TRUE(check()); // the sanitizers reserve address space of their own; no limit here
#else
    // A child process under an address-space limit a little above the caps: a decoder that
    // allocated what the bomb or the declared size asks for would fail there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        virn::test::limitAddressSpaceAboveNow(rlim_t(1) << 30);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
}

juce::String codeOfText(const juce::String& text)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream deflater(compressed, 9, -15);
        deflater.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
        deflater.flush();
    }
    auto code = juce::Base64::toBase64(compressed.getData(), compressed.getDataSize());
    return "VRN1-" + code.replaceCharacter('+', '-').replaceCharacter('/', '_').trimCharactersAtEnd("=");
}

// Texts far under the size cap whose trees would not be: tiny elements or attributes by the
// ten thousand inflate into gigabytes of tree. Refused before anything is parsed, as a code and
// as pasted text alike, while a share of the same size in one attribute is taken.
TEST(ShareFuzz, SharesOfTooManyElementsOrAttributesAreRefusedBeforeTheyAreParsed)
{
    const juce::String unreadable = "That isn't a VIRN preset (it couldn't be read).";
    auto shareWith = [](const juce::String& inside, const juce::String& attributes) {
        return "<VIRN_SHARE shareFmt=\"1\"" + attributes + ">" + inside + "<VIRN_RIG name=\"x\"/></VIRN_SHARE>";
    };
    juce::MemoryOutputStream elements, attributes;
    for (juce::int64 i = 0; i <= share::kMaxShareElements; ++i)
        elements << "<a/>";
    for (juce::int64 i = 0; i <= share::kMaxShareAttributes; ++i)
        attributes << " a" << juce::String(i) << "=\"\"";
    const juce::String bulk = " bulk=\"" + juce::String::repeatedString("0", 4 << 20) + "\"";
    for (const auto& text : { shareWith(elements.toString(), {}), shareWith({}, attributes.toString()) })
    {
        EXPECT_EQ(share::readPastedShare(codeOfText(text)).error, unreadable);
        EXPECT_EQ(share::readPastedShare(text).error, unreadable);
    }
    const auto large = share::readPastedShare(codeOfText(shareWith({}, bulk)));
    EXPECT_TRUE(large.error.isEmpty()) << large.error;
    EXPECT_EQ(large.tree.getProperty("bulk").toString().length(), 4 << 20);
}

// A code broken after every character (50,000 tokens) is gathered in one pass and comes back.
TEST(ShareFuzz, ACodeBrokenIntoFiftyThousandPiecesComesBack)
{
    juce::ValueTree rig("VIRN_RIG");
    rig.setProperty("name", "Pieces", nullptr);
    juce::String noise;
    Lcg rng { 7u };
    for (int i = 0; i < 80000; ++i)
        noise << juce::String::charToString(juce::juce_wchar('a' + rng.below(26)));
    rig.setProperty("noise", noise, nullptr);
    const auto code = share::encodeShareCode(share::makeShare(rig, share::appVersion, "Kim", {}));
    ASSERT_GT(code.length(), 50005);
    juce::MemoryOutputStream broken;
    broken << "VRN1-";
    for (auto p = code.getCharPointer() + 5; !p.isEmpty(); ++p)
        broken << juce::String::charToString(*p) << (rng.below(2) == 0 ? " " : "\n");
    broken << "thanks";
    const auto result = share::readPastedShare(broken.toString());
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    EXPECT_EQ(result.tree.getChildWithName("VIRN_RIG").getProperty("noise").toString(), noise);
}

} // namespace
} // namespace virn::test
