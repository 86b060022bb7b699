// The share code against decoders written apart from the program (tests/support/ReferenceInflate.h):
// the code carries the share file text byte for byte, the embedded files carry their bytes, and
// what a player pastes (a link, a code broken over lines, a code among words) comes back as the
// same share.
#include "rig/RigEmbed.h"
#include "rig/ShareTree.h"
#include "support/ReferenceInflate.h"
#include "support/TempUserFolder.h"

#include <gtest/gtest.h>

#include <iterator>

namespace virn::test
{
namespace
{

// Copies the block into the vector type the reference decoders return, so that the two compare
// directly; an empty block gives an empty vector.
std::vector<uint8_t> bytesOf(const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*>(block.getData());
    return { p, p + block.getSize() };
}

// The share text a code carries, decoded without any of the program's code.
std::string referenceDecode(const juce::String& code)
{
    // The marker is cut off first, since only what follows it is base64. Without the marker
    // nothing is left to decode.
    const auto body = code.fromFirstOccurrenceOf("VRN1-", false, false).toStdString();
    const auto inflated = ReferenceInflate::inflate(referenceBase64(body));
    return { inflated.begin(), inflated.end() };
}

// A rig that names five real files of known content. The tree holds only their paths, so a share
// has to be made while the fixture, and with it the folder, still exists.
struct ShareFixture
{
    TempUserFolder folder;
    std::vector<juce::MemoryBlock> contents;
    juce::ValueTree rig { "VIRN_RIG" };

    ShareFixture()
    {
        // The literal is split after \x9f because a hex escape takes every hex digit that follows,
        // and the "e" of "er" would be read as part of it.
        rig.setProperty("name",
                        juce::String::fromUTF8("Gro\xc3\x9f"
                                               "er Ton \xe2\x80\x94 \xc3\xbc"),
                        nullptr);
        rig.setProperty("bpm", 97.5, nullptr);
        juce::ValueTree files("FILES");
        const char* keys[] = { "ir0", "ir1", "irB", "irB2", "ampCapture" };
        // Base64 works in groups of three bytes, so lengths 0 to 3 cover an empty file, both
        // incomplete groups and a full one; 5000 bytes stand for a file of many groups.
        const size_t sizes[] = { 0, 1, 2, 3, 5000 };
        for (int i = 0; i < 5; ++i)
        {
            // The seed differs per file, so a share that mixed two files up would not match. The
            // index into contents is also the order of the keys in FILES, which the embed check
            // relies on.
            contents.push_back(noiseBytes(sizes[i], uint32_t(i + 1)));
            const auto relative = "user/file" + juce::String(i) + (i == 4 ? ".nam" : ".wav");
            // The framework's write of no bytes removes the file instead of leaving it empty.
            const auto file = sizes[i] == 0 ? folder.writeText(relative, {}) : folder.write(relative, contents.back());
            if (sizes[i] == 0)
                file.create();
            files.setProperty(keys[i], file.getFullPathName(), nullptr);
        }
        rig.appendChild(files, nullptr);
    }
};

TEST(ShareCode, CarriesTheShareTextAndEveryEmbeddedByteAsAnIndependentDecoderReadsThem)
{
    ShareFixture f;
    const auto shared = share::makeShare(f.rig, share::appVersion, "Kim", {});
    const auto code = share::encodeShareCode(shared);
    ASSERT_TRUE(code.startsWith("VRN1-"));
    // This is the base64 alphabet for links: "-" and "_" instead of "+" and "/", and no "=" at the
    // end. The 5 skips the "VRN1-" marker.
    EXPECT_TRUE(code.substring(5).containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"));

    const auto text = share::treeToXmlText(shared);
    // Built from the UTF-8 bytes and their count, because the comparison is about bytes and not
    // characters.
    const std::string expected(text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_EQ(referenceDecode(code), expected) << "the code holds the share file text byte for byte";
    // 223, 8212 and 252 are the code points of the sharp s, the long dash and the u with two dots
    // in the fixture's name.
    EXPECT_NE(expected.find("Gro&#223;er Ton &#8212; &#252;"), std::string::npos)
        << "the name travels as character references, as every XML text of the program";

    const auto embed = shared.getChild(0).getChildWithName("EMBED");
    ASSERT_EQ(embed.getNumChildren(), 5) << "files of 0 to 3 bytes are carried like any other";
    for (int i = 0; i < 5; ++i)
    {
        // The embedded data is checked with a decoder of its own, not the one used for the code's
        // body.
        const auto data = embed.getChild(i).getProperty("data").toString().toStdString();
        EXPECT_EQ(referenceMemoryBlockBase64(data), bytesOf(f.contents[size_t(i)])) << "file " << i;
    }
}

TEST(ShareCode, RoundTripsThroughCodeLinkAndWhatPlayersPaste)
{
    ShareFixture f;
    const auto shared = share::makeShare(f.rig, share::appVersion, "Kim", {});
    const auto code = share::encodeShareCode(shared);
    // White space means two things in these pastes. Here the breaks after 40 and 90 characters lie
    // inside the code and must be closed up, while in the "try this" message the blank after the
    // code ends it and the words behind must not be drawn in.
    const auto broken = code.substring(0, 40) + "\r\n" + code.substring(40, 90) + "\n  " + code.substring(90);
    const juce::String pastes[] = {
        code, "  " + code + "  ", share::shareLinkPrefix() + code, "try this: " + code + " it's loud, enjoy", broken,
        share::treeToXmlText(shared),
        // What chats and mail programs make of a message: a full stop after the code, curly
        // quotes around it, and the angle brackets plain-text mail puts around a link.
        "here: " + code + ".", juce::String::fromUTF8("\xe2\x80\x9c") + code + juce::String::fromUTF8("\xe2\x80\x9d"),
        "<" + share::shareLinkPrefix() + code + ">",
        "<" + share::shareLinkPrefix() + code.substring(0, 50) + "\r\n" + code.substring(50) + ">\r\n-- \r\nKim"
    };
    for (const auto& pasted : pastes)
    {
        const auto result = share::readPastedShare(pasted);
        // The message shows only the first 60 characters, as a whole code would flood the output.
        ASSERT_TRUE(result.error.isEmpty()) << result.error << " for " << pasted.substring(0, 60);
        EXPECT_TRUE(result.tree.isEquivalentTo(shared)) << pasted.substring(0, 60);
        // Holds only while encoding is repeatable: the same tree must give the same text and the
        // same compressed bytes.
        EXPECT_EQ(share::encodeShareCode(result.tree), code) << "decoding and encoding again gives the same code";
    }
}

TEST(ShareCode, PastesThatHoldNoShareSayWhy)
{
    // Given a rig child, so that it is turned down for its version and not for being empty; the
    // 2.10 reappears in the message.
    juce::ValueTree newer("VIRN_SHARE");
    newer.setProperty("shareFmt", "2", nullptr);
    newer.setProperty("minVersion", "2.10", nullptr);
    newer.appendChild(juce::ValueTree("VIRN_RIG"), nullptr);
    const auto newerCode = share::encodeShareCode(newer);
    // A share without any rig inside, for the "is empty" row.
    juce::ValueTree empty("VIRN_SHARE");
    // The temporary fixture lives until the end of this full statement, so its files are still
    // there when makeShare reads them.
    const auto longCode = share::encodeShareCode(share::makeShare(ShareFixture().rig, share::appVersion, {}, {}));
    const juce::String incomplete = "That code is incomplete. Copy the whole code and try again.";
    // The texts are compared whole, so a change of wording has to be made here too. Four
    // characters after the marker count as an incomplete code, while half of a long code gets as
    // far as unpacking and is reported as unreadable. The lower-case virn_rig row shows that the
    // letter case of a tag counts.
    const struct
    {
        juce::String pasted, error;
    } rows[] = {
        { "hello there", "Paste a VIRN code (VRN1-...) or an " + juce::String(share::shareSiteHost) + "/p/ link." },
        { "VRN1-", incomplete },
        { "VRN1-AAAA", incomplete },
        { longCode.substring(0, longCode.length() / 2), "That isn't a VIRN preset (it couldn't be read)." },
        { newerCode + " and more words",
          "This preset was made with a newer VIRN (2.10 or later). Update VIRN to open this preset." },
        { share::encodeShareCode(empty), "That VIRN preset is empty." },
        { "<VIRN_PRESET module=\"delay\"/>", "That isn't a VIRN preset." },
        { "<virn_rig name=\"x\"/>", "That isn't a VIRN preset." },
        { "<<<", "That isn't a VIRN preset (it couldn't be read)." },
    };
    for (const auto& row : rows)
    {
        const auto result = share::readPastedShare(row.pasted);
        EXPECT_EQ(result.error, row.error) << row.pasted.substring(0, 60);
        // An error comes with an invalid tree, so a caller may test either one.
        EXPECT_FALSE(result.tree.isValid());
    }
    // A rig without a share around it is accepted, and the wrapper takes over its name.
    const auto bare = share::readPastedShare("<VIRN_RIG name=\"Bare\"/>");
    ASSERT_TRUE(bare.error.isEmpty());
    EXPECT_EQ(bare.tree.getProperty("name").toString(), "Bare");
    EXPECT_FALSE(bare.tree.hasProperty("creator")) << "a bare rig is wrapped without a creator";
}

TEST(ShareCode, LinksUpTo8000CharactersAreOffered)
{
    // The 5 is the length of "VRN1-". Prefix, marker and filler add up to exactly 8000 characters,
    // which still gives a link; one more gives an empty string.
    const int prefix = share::shareLinkPrefix().length();
    EXPECT_EQ(share::shareLinkFor("VRN1-" + juce::String::repeatedString("A", 8000 - prefix - 5)).length(), 8000);
    EXPECT_TRUE(share::shareLinkFor("VRN1-" + juce::String::repeatedString("A", 8001 - prefix - 5)).isEmpty());
}

TEST(ShareTree, FactoryFilesAreReferencedAndFoundAgainInTheReceiversFolders)
{
    TempUserFolder folder;
    // The three folders are given in the order captures, IRs, built-in files; sender and receiver
    // use different roots, so a full path that slipped through would not match.
    const share::FactoryDirs sender { folder.dir.getChildFile("send/Captures"), folder.dir.getChildFile("send/IRs"),
                                      folder.dir.getChildFile("send/VIRN-builtin") };
    const share::FactoryDirs receiver { folder.dir.getChildFile("recv/Captures"), folder.dir.getChildFile("recv/IRs"),
                                        folder.dir.getChildFile("recv/VIRN-builtin") };
    const auto ir = folder.writeText("send/IRs/Brit/4x12 V30.wav", "RIFF");
    // Lies one folder down at the sender but is referenced as builtin/cab.wav: for built-in files
    // only the file name travels, whereas IRs keep their subfolder.
    const auto builtin = folder.writeText("send/VIRN-builtin/deep/cab.wav", "RIFF");
    const auto capture = folder.writeText("send/Captures/Amp.nam", "{}");
    // The receiver gets the IR and the built-in file but deliberately no Amp.nam, to see what
    // becomes of a reference that finds nothing.
    folder.writeText("recv/IRs/Brit/4x12 V30.wav", "RIFF");
    folder.writeText("recv/VIRN-builtin/cab.wav", "RIFF");
    juce::ValueTree rig("VIRN_RIG"), files("FILES");
    files.setProperty("ir0", ir.getFullPathName(), nullptr);
    files.setProperty("ir1", builtin.getFullPathName(), nullptr);
    files.setProperty("ampCapture", capture.getFullPathName(), nullptr);
    // This folder is not created on disk; the path alone is enough for it to become a reference.
    files.setProperty("capFolder", sender.captures.getFullPathName() + "/Amps", nullptr);
    rig.appendChild(files, nullptr);

    // Started at -1 so that the zeros expected below must have been written by the call.
    int packed = -1, leftOut = -1;
    const auto shared = share::makeRigShare(rig, share::appVersion, {}, sender, packed, leftOut);
    const auto sent = shared.getChild(0).getChildWithName("FILES");
    EXPECT_EQ(sent.getProperty("ir0").toString(), "virn-factory:IRs/Brit/4x12 V30.wav");
    EXPECT_EQ(sent.getProperty("ir1").toString(), "virn-factory:builtin/cab.wav");
    EXPECT_EQ(sent.getProperty("ampCapture").toString(), "virn-factory:Captures/Amp.nam");
    EXPECT_EQ(sent.getProperty("capFolder").toString(), "virn-factory:Captures/Amps");
    // All entries became references, so there is nothing to embed and the child is left out
    // altogether.
    EXPECT_FALSE(shared.getChild(0).getChildWithName("EMBED").isValid());
    EXPECT_EQ(packed, 0);
    EXPECT_EQ(leftOut, 0);

    const auto received = share::rigFromShare(shared, receiver).getChildWithName("FILES");
    EXPECT_EQ(received.getProperty("ir0").toString(), receiver.irs.getChildFile("Brit/4x12 V30.wav").getFullPathName());
    EXPECT_EQ(received.getProperty("ir1").toString(), receiver.builtin.getChildFile("cab.wav").getFullPathName());
    // An unresolved reference stays as text in the tree, so the name of the wanted file is not
    // lost.
    EXPECT_EQ(received.getProperty("ampCapture").toString(), "virn-factory:Captures/Amp.nam") << "missing here";
    EXPECT_EQ(received.getProperty("capFolder").toString(), "virn-factory:Captures/Amps") << "only files resolve";
}

TEST(ShareTree, ReferencesFromAReceivedTreeNeverLeaveTheirFolder)
{
    TempUserFolder folder;
    const share::FactoryDirs dirs { folder.dir.getChildFile("Captures"), folder.dir.getChildFile("IRs"),
                                    folder.dir.getChildFile("VIRN-builtin") };
    // The file really exists one level above the three folders, so a reference that climbed out,
    // such as IRs/../secret.wav, would find it and come back as a path.
    folder.writeText("secret.wav", "RIFF");
    folder.writeText("IRs/ok.wav", "RIFF");
    const juce::String hostile[] = {
        "virn-factory:IRs/../secret.wav", "virn-factory:IRs/sub/../../secret.wav", "virn-factory:builtin/../secret.wav",
        "virn-factory:IRs/" + folder.dir.getFullPathName() + "/secret.wav", "virn-factory:Captures//etc/passwd",
        "virn-factory:IRs/C:\\secret.wav",
        // Home-relative to the framework, or rooted nowhere: the long one overflowed the stack.
        "virn-factory:IRs/~" + juce::String::repeatedString("x", 150) + ".wav", "virn-factory:IRs/~/secret.wav"
    };
    juce::ValueTree share("VIRN_SHARE"), rig("VIRN_RIG"), files("FILES");
    // The keys k0, k1 and so on carry the index into the list, so the loop at the end can compare
    // each with its own text.
    for (int i = 0; i < int(std::size(hostile)); ++i)
        files.setProperty("k" + juce::String(i), hostile[i], nullptr);
    // Unlike the references, a network path is not kept as it came but cut down to its file name.
    files.setProperty("net", "\\\\evil-server\\share\\cab.wav", nullptr);
    // A proper reference in the same tree shows that resolving still works and is not simply
    // refused throughout.
    files.setProperty("good", "virn-factory:IRs/ok.wav", nullptr);
    rig.appendChild(files, nullptr);
    share.appendChild(rig, nullptr);
    const auto out = share::rigFromShare(share, dirs).getChildWithName("FILES");
    for (int i = 0; i < int(std::size(hostile)); ++i)
        EXPECT_EQ(out.getProperty("k" + juce::String(i)).toString(), hostile[i]) << "kept unresolved";
    EXPECT_EQ(out.getProperty("net").toString(), "cab.wav") << "a network path is never opened";
    EXPECT_EQ(out.getProperty("good").toString(), dirs.irs.getChildFile("ok.wav").getFullPathName());
}

TEST(ShareTree, RigSharesLeaveOutCapturesWhoseLicenceForbidsPassingThemOn)
{
    TempUserFolder folder;
    // The capitals are mixed on purpose: the licence wording is matched whatever its letter case.
    const auto forbidden = folder.writeText(
        "a/Locked.nam", R"({"version":"0.5","metadata":{"name":"x","licence":"ALL Rights Reserved"}})");
    const auto free = folder.writeText("a/Free.nam", R"({"version":"0.5","metadata":{"name":"free"}})");
    // This one cannot be parsed as JSON, yet it is refused for the word in its text.
    const auto notJson = folder.writeText("a/Broken.nam", "not json but it says NoRedist somewhere");
    const auto ir = folder.writeText("a/cab.wav", "RIFFxxxx");
    juce::ValueTree rig("VIRN_RIG"), files("FILES"), chainB("CHAIN_B"), rigB("VIRN_RIG"), filesB("FILES");
    files.setProperty("ampCapture", forbidden.getFullPathName(), nullptr);
    files.setProperty("pedalCapture0", free.getFullPathName(), nullptr);
    files.setProperty("pedalCapture1", notJson.getFullPathName(), nullptr);
    files.setProperty("ir0", ir.getFullPathName(), nullptr);
    // Chain B names the same locked capture and the same IR as chain A, which puts the counting of
    // repeated files to the test.
    filesB.setProperty("ampCapture", forbidden.getFullPathName(), nullptr);
    filesB.setProperty("ir0", ir.getFullPathName(), nullptr);
    rig.appendChild(files, nullptr);
    rigB.appendChild(filesB, nullptr);
    chainB.appendChild(rigB, nullptr);
    rig.appendChild(chainB, nullptr);
    int packed = 0, leftOut = 0;
    // Traced through: Free.nam and cab.wav are packed, Locked.nam and Broken.nam are left out. The
    // two chains hold six entries, but only four different files.
    const auto shared = share::makeRigShare(rig, share::appVersion, {}, {}, packed, leftOut);
    EXPECT_EQ(packed, 2) << "the free capture and the IR, the IR once for both chains";
    EXPECT_EQ(leftOut, 2) << "each refused capture counts once";
    // makeShare applies no licence rule, so all four files are embedded, again once each.
    const auto all = share::makeShare(rig, share::appVersion, {}, {});
    EXPECT_EQ(all.getChild(0).getChildWithName("EMBED").getNumChildren(), 4) << "the plain share carries everything";
}

// A code is any text someone deflated: one that carries what would hang or overflow the
// framework's parser is refused with the reason, within a fraction of a second.
TEST(ShareCode, CodesOfHostileXmlAreRefusedWithTheReason)
{
    // Builds a code by hand from any text. encodeShareCode starts from a tree, and a tree could
    // not hold a DOCTYPE or a processing instruction.
    auto codeOf = [](const juce::String& text) {
        juce::MemoryOutputStream compressed;
        {
            // Window bits of -15 give a bare deflate stream without a zlib header.
            juce::GZIPCompressorOutputStream deflater(compressed, 9, -15);
            deflater.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
            // flush ends the deflate stream, so the compressed bytes may be read only after it.
            deflater.flush();
        }
        auto code = juce::Base64::toBase64(compressed.getData(), compressed.getDataSize());
        // Changes standard base64 into the link alphabet and drops the padding, as in the codes
        // the program writes.
        return "VRN1-" + code.replaceCharacter('+', '-').replaceCharacter('/', '_').trimCharactersAtEnd("=");
    };
    // The first text is pasted both as a code and as plain XML, so both ways in must reach the
    // same check. In the last row the entity refers to itself, and expanding it would have no end.
    const struct
    {
        juce::String pasted, reason;
    } rows[] = {
        { codeOf("<VIRN_RIG name=\"x\"><?p?>y<PARAMS/></VIRN_RIG>"), "processing instruction" },
        { "<VIRN_RIG name=\"x\"><?p?>y<PARAMS/></VIRN_RIG>", "processing instruction" },
        { codeOf("<!DOCTYPE r [<!ENTITY a \"&a;\">]><VIRN_SHARE><VIRN_RIG name=\"&a;\"/></VIRN_SHARE>"), "DOCTYPE" },
    };
    for (const auto& row : rows)
    {
        const auto result = share::readPastedShare(row.pasted);
        // The error ends in an open "it ", which the reason completes, so only the beginning is
        // compared here and the reason is looked for separately.
        EXPECT_TRUE(result.error.startsWith("That isn't a VIRN preset (it couldn't be read: it ")) << result.error;
        EXPECT_TRUE(result.error.contains(row.reason)) << result.error;
        EXPECT_FALSE(result.tree.isValid());
    }
}

} // namespace
} // namespace virn::test
