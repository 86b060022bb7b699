// Hostile and damaged session states: thousands of truncated, bit-flipped and random
// blobs and crafted file names must restore without a crash, a hang, a huge allocation or
// a file written outside the recovered-files folder. Run it under the address sanitizer
// (a build directory configured with -DVIRN_SANITIZE=ON) to catch memory faults.
#include "SessionTestChain.h"
#include "SessionTestSupport.h"
#include "session/SessionCodec.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Any single allocation this large means a crafted length sized a buffer.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=512:allocator_may_return_null=0"; }
#endif

using namespace virn;
using virn::test::ScratchFolder;
using virn::test::SessionTestChain;

namespace
{

// Text that does not parse gives an empty block instead of a failure, so a typo in a test's XML
// shows only where the caller checks the size, as CraftedLengthsNeverSizeABuffer does.
juce::MemoryBlock encode(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML(xmlText))
        session::encodeStateXml(*xml, block);
    return block;
}

// Packs content the way a state embeds a file: zlib first, then the framework's own base64 form,
// which starts with the byte count in decimal and a dot. That leading count is what
// CraftedLengthsNeverSizeABuffer forges.
juce::String embedded(const juce::String& content)
{
    const auto packed = session::deflateZlib(content.toRawUTF8(), content.getNumBytesAsUTF8());
    return packed.toBase64Encoding();
}

// The order matters to hostileState, which picks names by index. A new name that could land
// outside the scratch folder needs its own check, as the home folder name has in
// HostileFileNamesStayInsideRecoveredFiles.
const char* const hostileNames[] = {
    "../../../../../escaped.nam",
    "..\\..\\..\\escaped2.nam",
    "/etc/../../escaped3.nam",
    "..",
    ".",
    "...",
    "CON",
    "aux.wav",
    ".hidden.nam",
    "sub/dir/",
    "C:\\Windows\\System32\\drivers\\etc\\hosts",
    "~/escaped4.nam",
    "name\nwith\rcontrol\x01chars.nam",
    "a:b*c?.nam",
};

// A session whose every file key carries data under a hostile stored name.
juce::MemoryBlock hostileState(int variant)
{
    const char* keys[] = {
        "ampCapture", "pedalCapture0", "pedalCapture1", "pedalCapture2", "pedalCapture3", "ir0",
        "ir1",        "irB",           "irB2",          "userIr0",       "userIr1",       "spaceIr"
    };
    juce::XmlElement root("VIRN");
    root.setAttribute("soundV", 1);
    auto* files = root.createNewChildElement("VIRN_FILES");
    const int numNames = int(std::size(hostileNames));
    for (int k = 0; k < int(std::size(keys)); ++k)
    {
        // Twelve keys walk through fourteen names, shifted by the variant: with variant 3, key 11
        // (spaceIr) gets (11 + 3) % 14 = 0, the first name. Running variants 0 to 13 therefore
        // gives every key every name.
        const juce::String name = hostileNames[(k + variant) % numNames];
        files->setAttribute(keys[k], name);
        // The key's index is part of the content, so no two slots of one state embed the same
        // bytes.
        files->setAttribute(juce::String(keys[k]) + "_data", embedded("content " + juce::String(k) + " " + name));
    }
    files->setAttribute("capFolder", "/");
    juce::MemoryBlock block;
    session::encodeStateXml(root, block);
    return block;
}

// Each blob gets a new chain, so no settings leak from one round to the next; only the recovered
// folder is shared. The ASSERT leaves just this helper, so a looping caller has to ask
// HasFatalFailure itself.
void restoreIntoFreshChain(const juce::File& recovered, const void* data, int size)
{
    SessionTestChain chain(true, recovered);
    chain.setStateInformation(data, size);
    juce::MemoryBlock again;
    chain.getStateInformation(again);
    ASSERT_GT(again.getSize(), 8u) << "a chain always writes a valid state after any restore";
}

} // namespace

TEST(SessionFuzz, HostileFileNamesStayInsideRecoveredFiles)
{
    ScratchFolder scratch;
    const auto recovered = scratch.folder.getChildFile("Recovered Files");
    const int numNames = int(std::size(hostileNames));
    for (int variant = 0; variant < numNames; ++variant)
    {
        const auto state = hostileState(variant);
        SessionTestChain chain(true, recovered);
        chain.setStateInformation(state.getData(), int(state.getSize()));
        // An empty path is accepted, since a refused name may leave its slot empty. Only the
        // pedals and the first cab slot are looked at here; files written for the other keys are
        // caught by the directory walk after the loop.
        for (const auto& path : chain.paths.pedalCaptures)
        {
            if (path.isNotEmpty())
            {
                EXPECT_EQ(juce::File(path).getParentDirectory(), recovered) << path;
            }
        }
        if (chain.paths.cabAIr[0].isNotEmpty())
        {
            EXPECT_EQ(juce::File(chain.paths.cabAIr[0]).getParentDirectory(), recovered);
        }
    }
    for (const auto& entry :
         juce::RangedDirectoryIterator(scratch.folder, true, "*", juce::File::findFilesAndDirectories))
        EXPECT_TRUE(entry.getFile() == recovered || entry.getFile().getParentDirectory() == recovered)
            << entry.getFile().getFullPathName();
    for (const auto& entry : juce::RangedDirectoryIterator(recovered, false, "*", juce::File::findFiles))
        EXPECT_FALSE(entry.getFile().getFileName().startsWithChar('.')) << "no hidden recovered files";
    // The framework expands a leading "~" to the home folder, which lies outside the scratch
    // folder and so outside the walk above.
    EXPECT_FALSE(juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("escaped4.nam").exists());
}

TEST(SessionFuzz, DamagedBlobsRestoreWithoutHarm)
{
    ScratchFolder scratch;
    const auto recovered = scratch.folder.getChildFile("Recovered Files");

    // Seeds: a full dual state with embedded files, a hostile one, an old form.
    std::vector<juce::MemoryBlock> seeds;
    {
        const auto amp = scratch.file("seed/Amp.nam", juce::String::repeatedString("{\"weights\": [0.1, 0.2]}", 50));
        const auto ir = scratch.file("seed/Cab.wav", "RIFF not really a wave file");
        SessionTestChain chain(true, recovered);
        chain.paths.ampCapture = amp.getFullPathName();
        chain.paths.cabAIr[0] = ir.getFullPathName();
        chain.chainB->paths.pedalCaptures[2] = amp.getFullPathName();
        // One entry aims at this chain and one, through the "B:" prefix, at chain B, so damage can
        // hit both kinds of token.
        chain.parameters.state.setProperty("midiMap", "80=hzOn;81=B:puOn", nullptr);
        juce::MemoryBlock block;
        chain.getStateInformation(block);
        seeds.push_back(block);
        // The files must exist until the state is written, or nothing would be embedded. They must
        // be gone afterwards, so that restores need the embedded copies and the last check of this
        // test finds no file outside the recovered folder.
        scratch.folder.getChildFile("seed").deleteRecursively();
    }
    seeds.push_back(hostileState(3));
    seeds.push_back(
        encode(R"(<VIRN midiMap="1=ampGain;x"><PARAM id="cabSpeaker" value="12"/><PARAM id="cabSpk" value="99"/>)"
               R"(<CHAIN_B state="4000000000.AAAA"/></VIRN>)"));

    // A fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    // Adding or reordering a draw changes all rounds after it.
    juce::Random random(20261221);
    for (int i = 0; i < 5000; ++i)
    {
        // Works on a copy, so damage never adds up in the seeds. Three seeds against five kinds of
        // damage share no factor, so all fifteen pairings come up within fifteen rounds.
        juce::MemoryBlock data = seeds[size_t(i) % seeds.size()];
        // Valid only until data is resized or replaced, which the first and last cases do; nothing
        // after the switch may use it.
        auto* bytes = static_cast<uint8_t*>(data.getData());
        switch (i % 5)
        {
        case 0: // truncated anywhere
            // The upper bound of nextInt is exclusive, so the + 1 lets the result run from an
            // empty block to the whole, undamaged state.
            data.setSize(size_t(random.nextInt(int(data.getSize()) + 1)));
            break;
        case 1: // a few bit flips, the header included
        case 2:
            for (int f = 1 + random.nextInt(12); --f >= 0;)
            {
                const auto at = size_t(random.nextInt(int(data.getSize())));
                bytes[at] = uint8_t(bytes[at] ^ (1u << random.nextInt(8)));
            }
            break;
        case 3: // overwritten runs of random bytes after the header
            for (int f = 1 + random.nextInt(4); --f >= 0;)
            {
                // Starts at offset 8 at the earliest, past the magic and the length. The seeds
                // must be longer than 8 bytes, because nextInt needs a positive range.
                const auto at = size_t(8 + random.nextInt(int(data.getSize()) - 8));
                for (size_t k = at; k < std::min(data.getSize(), at + size_t(random.nextInt(64))); ++k)
                    bytes[k] = uint8_t(random.nextInt(256));
            }
            break;
        default: // random bytes behind a valid header
        {
            juce::MemoryOutputStream out;
            out.writeInt(0x21324356);
            // The stored length may be negative or far beyond the bytes that follow, at most 1999
            // of them.
            out.writeInt(random.nextInt());
            for (int k = random.nextInt(2000); --k >= 0;)
                out.writeByte(char(random.nextInt(256)));
            data = out.getMemoryBlock();
        }
        }
        restoreIntoFreshChain(recovered, data.getData(), int(data.getSize()));
        if (HasFatalFailure())
            return;
    }

    for (const auto& entry : juce::RangedDirectoryIterator(scratch.folder, true, "*", juce::File::findFiles))
        EXPECT_EQ(entry.getFile().getParentDirectory(), recovered) << entry.getFile().getFullPathName();
}

TEST(SessionFuzz, CraftedLengthsNeverSizeABuffer)
{
    ScratchFolder scratch;
    const auto recovered = scratch.folder.getChildFile("Recovered Files");
    const juce::String huge[] = { "4294967295.", "99999999999.", "16777217.", "2147483647." };
    for (const auto& count : huge)
    {
        // A few characters of data follow each count, so a decoder that believed the count would
        // ask for up to 99999999999 bytes on the strength of a tiny text.
        const auto state = encode("<VIRN soundV=\"1\"><VIRN_FILES ampCapture=\"/x/a.nam\" ampCapture_data=\"" + count
                                  + "ABCD\"/><CHAIN_B state=\"" + count + "VMjLg\"/></VIRN>");
        ASSERT_GT(state.getSize(), 8u);
        SessionTestChain chain(true, recovered);
        // A marker that a restored chain B tree would not contain: it survives only if the
        // undecodable text leaves chain B's tree alone.
        chain.chainB->parameters.state.setProperty("kept", 1, nullptr);
        chain.setStateInformation(state.getData(), int(state.getSize()));
        EXPECT_TRUE(chain.paths.ampCapture.isEmpty());
        EXPECT_TRUE(chain.chainB->parameters.state.hasProperty("kept"))
            << "chain B unchanged when its text does not decode";
    }
    // Nothing decoded, so not even the folder for recovered copies may appear.
    EXPECT_FALSE(recovered.exists());
}
