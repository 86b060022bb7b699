// The session state as a host stores it: byte-level round trips, the migration of older
// forms, the MIDI map, file restore with recovered copies, and hostile input.
#include "SessionTestChain.h"
#include "SessionTestSupport.h"
#include "engines/cab/CabIrService.h"
#include "session/SessionCodec.h"
#include "session/SessionMigration.h"
#include "storage/UserFolders.h"
#include "support/AddressSpaceLimit.h"

#include "storage/BoundedXml.h"
#include "storage/PlainFile.h"

#include <gtest/gtest.h>

#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace virn;
using virn::test::ScratchFolder;
using virn::test::SessionTestChain;

namespace
{

juce::MemoryBlock stateOf(SessionTestChain& chain)
{
    juce::MemoryBlock block;
    chain.getStateInformation(block);
    return block;
}

// Gives null for a block that is not a state, so tests assert the pointer before reading from it.
std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& block)
{
    return session::decodeStateXml(block.getData(), int(block.getSize()));
}

// The text is parsed and written anew, so the blob holds the encoder's form of it, and text that
// does not parse gives an empty block. Tests that need the exact bytes to arrive use rawState
// instead.
juce::MemoryBlock stateFromXml(const juce::String& xmlText)
{
    auto xml = juce::parseXML(xmlText);
    juce::MemoryBlock block;
    if (xml != nullptr)
        session::encodeStateXml(*xml, block);
    return block;
}

// Takes the value in the parameter's own units and converts it to the 0 to 1 range the host
// interface expects. An unknown id fails the test but returns only from this helper.
void setPlain(SessionTestChain& chain, const char* id, float plain)
{
    auto* p = chain.parameters.getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    p->setValueNotifyingHost(p->convertTo0to1(plain));
}

// A chain playing real files from a scratch folder, with chain B holding its own.
struct DualRig
{
    // The scratch folder must outlive the rig, as every path set here points into it. The test
    // files are written before any state is taken, since their contents are embedded at that
    // moment.
    explicit DualRig(const ScratchFolder& scratch) : chain(true, scratch.folder.getChildFile("Recovered Files"))
    {
        amp = scratch.file("rig/Lead Amp.nam", R"({"version":"0.5.4","a":1})");
        pedal = scratch.file("rig/Boost.nam", R"({"version":"0.5.4","b":22})");
        ir = scratch.file("rig/Cab Left.wav", "RIFF....WAVEfmt-lookalike");
        bPedal = scratch.file("rigB/Fuzz.nam", R"({"version":"0.5.4","c":333})");
        chain.paths.ampCapture = amp.getFullPathName();
        chain.paths.pedalCaptures[1] = pedal.getFullPathName();
        // The same file fills three slots on purpose: MissingFilesComeBackFromTheEmbeddedCopies
        // expects them to share one recovered copy.
        chain.paths.cabAIr[0] = ir.getFullPathName();
        chain.paths.cabBIr[1] = ir.getFullPathName();
        chain.paths.savedGuitarCab[1] = ir.getFullPathName();
        chain.paths.savedGuitarCabValues = { 1.0f, 0.0f, 1.0f, 0.25f, 1.0f };
        chain.paths.captureFolder = amp.getParentDirectory().getFullPathName();
        chain.paths.captureFolderCount = 1;
        chain.paths.captureFolderIndex = 0;
        chain.chainB->paths.pedalCaptures[0] = bPedal.getFullPathName();
        // The two chains get different gains, so a restore that mixed them up would show.
        setPlain(chain, "ampGain", 7.25f);
        setPlain(chain, "ampModel", 3.0f);
        setPlain(*chain.chainB, "ampGain", 2.5f);
        // A letter outside ASCII plus the characters XML has to escape, so the byte comparison of
        // the round trip also covers encoding and escaping.
        chain.parameters.state.setProperty(
            "rigName", juce::String(juce::CharPointer_UTF8("M\xc3\x9cNCHEN <&> \"lead\"")), nullptr);
        // Written in the form the round trip has to give back, the closing semicolon included,
        // because that test compares bytes.
        chain.parameters.state.setProperty("midiMap", "80=hzOn;81=B:puOn;", nullptr);
    }

    SessionTestChain chain;
    juce::File amp, pedal, ir, bPedal;
};

} // namespace

TEST(SessionState, WritesTheDocumentedLayout)
{
    ScratchFolder scratch;
    DualRig rig(scratch);
    // With the property removed, the 3 read back below can come only from the writer, and the
    // check of the live tree at the end shows that it was not stored there.
    rig.chain.parameters.state.removeProperty("anTrimV", nullptr);
    const auto block = stateOf(rig.chain);
    auto xml = xmlOf(block);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("VIRN"));
    EXPECT_EQ(xml->getStringAttribute("virnVersion"), "0.1.0");
    EXPECT_EQ(xml->getIntAttribute("fmtV"), 3);
    EXPECT_EQ(xml->getIntAttribute("anTrimV"), 3);

    auto* files = xml->getChildByName("VIRN_FILES");
    ASSERT_NE(files, nullptr);
    juce::StringArray keys;
    for (int i = 0; i < files->getNumAttributes(); ++i)
        keys.add(files->getAttributeName(i));
    // Pins names and order together. A filled slot is followed by its data key, while an empty
    // amp, pedal, ir0, ir1 or spaceIr slot is written as a bare empty path. Empty cab B and
    // remembered guitar cab slots are left out: irB and userIr0 are missing here, while irB2 and
    // userIr1 are present.
    EXPECT_EQ(keys.joinIntoString(" "),
              "ampCapture ampCapture_data pedalCapture0 pedalCapture1 pedalCapture1_data pedalCapture2 pedalCapture3 "
              "ir0 ir0_data ir1 irB2 irB2_data userIr1 userIr1_data userIrParams spaceIr capFolder capFolderIndex");
    EXPECT_EQ(files->getStringAttribute("userIrParams"), "1.0000,0.0000,1.0000,0.2500,1.0000");
    EXPECT_EQ(files->getStringAttribute("pedalCapture0"), "");

    // Children in order: the parameters, the files, chain B last.
    auto* last = xml->getChildElement(xml->getNumChildElements() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->hasTagName("CHAIN_B"));
    EXPECT_TRUE(xml->getChildElement(xml->getNumChildElements() - 2)->hasTagName("VIRN_FILES"));
    juce::MemoryBlock nested;
    // Chain B travels as a complete state of its own, header included, in base64 inside one
    // attribute, so the same decoder reads it once the text is unpacked.
    ASSERT_TRUE(nested.fromBase64Encoding(last->getStringAttribute("state")));
    auto bXml = xmlOf(nested);
    ASSERT_NE(bXml, nullptr);
    EXPECT_EQ(bXml->getChildByName("CHAIN_B"), nullptr) << "chain B nests no chain";
    EXPECT_TRUE(bXml->getChildByName("VIRN_FILES")->hasAttribute("pedalCapture0_data"));

    // Writing leaves the live tree as it was.
    const auto& live = rig.chain.parameters.state;
    EXPECT_FALSE(live.getChildWithName("VIRN_FILES").isValid());
    EXPECT_FALSE(live.getChildWithName("CHAIN_B").isValid());
    for (auto* key : { "virnVersion", "fmtV", "anTrimV" })
        EXPECT_FALSE(live.hasProperty(key)) << key;
}

// Empty slots are still written out, because an empty path is an instruction on restore:
// MissingCaptureFallsBackAndEmptiesPedals expects an empty spaceIr to clear that slot, while
// SessionWithoutFilesLeavesFilesAlone shows that a state without the files element touches none.
TEST(SessionState, ChainWithoutFilesWritesEmptyPathsOnly)
{
    SessionTestChain chain(false);
    auto xml = xmlOf(stateOf(chain));
    ASSERT_NE(xml, nullptr);
    auto* files = xml->getChildByName("VIRN_FILES");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->getNumAttributes(), 8) << "ampCapture, four pedals, ir0, ir1, spaceIr";
    for (int i = 0; i < files->getNumAttributes(); ++i)
        EXPECT_EQ(files->getAttributeValue(i), "");
    EXPECT_EQ(xml->getChildByName("CHAIN_B"), nullptr);
}

TEST(SessionState, RoundTripIntoAFreshChainGivesIdenticalBytes)
{
    ScratchFolder scratch;
    DualRig rig(scratch);
    const auto first = stateOf(rig.chain);
    EXPECT_EQ(stateOf(rig.chain), first) << "writing twice without changes";

    // Shares the rig's recovered folder, so the check below that the folder does not exist covers
    // the fresh chain's restore as well.
    SessionTestChain fresh(true, rig.chain.recoveredFolder);
    fresh.setStateInformation(first.getData(), int(first.getSize()));
    EXPECT_FLOAT_EQ(fresh.plain("ampGain"), 7.25f);
    EXPECT_FLOAT_EQ(fresh.chainB->plain("ampGain"), 2.5f);
    EXPECT_EQ(fresh.paths.ampCapture, rig.amp.getFullPathName());
    EXPECT_EQ(fresh.chainB->paths.pedalCaptures[0], rig.bPedal.getFullPathName());
    EXPECT_EQ(fresh.midiMap[80].load(), fresh.target("hzOn"));
    // The saved text names parameters by id, so the expected target is looked up in the fresh
    // chain and its own chain B, not in the rig that wrote the state.
    EXPECT_EQ(fresh.midiMap[81].load(), fresh.chainB->target("puOn", ChainSide::b));
    EXPECT_FALSE(rig.chain.recoveredFolder.exists()) << "files found on disk need no recovery";

    const auto second = stateOf(fresh);
    // Comparing sizes first stops the test with both XML texts printed, which shows where the
    // states differ; a bare mismatch of bytes would not.
    ASSERT_EQ(second.getSize(), first.getSize()) << xmlOf(first)->toString() << "\n----\n" << xmlOf(second)->toString();
    EXPECT_EQ(second, first) << xmlOf(first)->toString() << "\n----\n" << xmlOf(second)->toString();
}

// Restore and save both run on a thread other than the one that built the chain. The join comes
// before the comparison, so the result is read only after the thread has finished writing it.
TEST(SessionState, RestoresOnAHostThreadAsHostsDo)
{
    ScratchFolder scratch;
    DualRig rig(scratch);
    const auto saved = stateOf(rig.chain);
    SessionTestChain fresh(true, rig.chain.recoveredFolder);
    juce::MemoryBlock again;
    std::thread host([&] {
        fresh.setStateInformation(saved.getData(), int(saved.getSize()));
        fresh.getStateInformation(again);
    });
    host.join();
    EXPECT_EQ(again, saved);
}

// The order is the point: the state is saved while the files exist, which embeds them, and only
// then are the originals deleted, so each path below can be filled from the state alone.
TEST(SessionState, MissingFilesComeBackFromTheEmbeddedCopies)
{
    ScratchFolder scratch;
    DualRig rig(scratch);
    const auto saved = stateOf(rig.chain);
    // Another computer: none of the files exist there.
    rig.chain.chainB->paths = {};
    scratch.folder.getChildFile("rig").deleteRecursively();
    scratch.folder.getChildFile("rigB").deleteRecursively();

    const auto recovered = rig.chain.recoveredFolder;
    SessionTestChain fresh(true, recovered);
    fresh.setStateInformation(saved.getData(), int(saved.getSize()));
    EXPECT_EQ(fresh.paths.ampCapture, recovered.getChildFile("Lead Amp.nam").getFullPathName());
    EXPECT_EQ(juce::File(fresh.paths.ampCapture).loadFileAsString(), R"({"version":"0.5.4","a":1})");
    EXPECT_EQ(fresh.paths.pedalCaptures[1], recovered.getChildFile("Boost.nam").getFullPathName());
    EXPECT_EQ(fresh.paths.cabAIr[0], recovered.getChildFile("Cab Left.wav").getFullPathName());
    // Six filled slots come from four different files. The three cab slots must end on one
    // recovered copy, which is why the listing below holds four names and not six.
    EXPECT_EQ(fresh.paths.cabBIr[1], fresh.paths.cabAIr[0]);
    EXPECT_EQ(fresh.paths.savedGuitarCab[1], fresh.paths.cabAIr[0]);
    EXPECT_EQ(fresh.chainB->paths.pedalCaptures[0], recovered.getChildFile("Fuzz.nam").getFullPathName());
    EXPECT_TRUE(fresh.notice.isEmpty());
    EXPECT_EQ(test::allFilesBelow(recovered).joinIntoString("|"), "Boost.nam|Cab Left.wav|Fuzz.nam|Lead Amp.nam");

    // Restoring the same session again reuses the recovered copies.
    SessionTestChain again(true, recovered);
    again.setStateInformation(saved.getData(), int(saved.getSize()));
    // The second restore has to recognise the copies already there; writing its own would give
    // other paths and more than four files.
    EXPECT_EQ(again.paths.ampCapture, fresh.paths.ampCapture);
    EXPECT_EQ(test::allFilesBelow(recovered).size(), 4);
}

// A path longer than any file system allows names no file: its embedded copy is not unpacked and
// the slot counts as missing, whatever the path holds ("./" pieces the framework's reading of a
// path removes one at a time, a cost that grows with the square of their number).
TEST(SessionState, APathLongerThanAnyPathNamesNoFile)
{
    ScratchFolder scratch;
    DualRig rig(scratch);
    auto xml = xmlOf(stateOf(rig.chain));
    ASSERT_NE(xml, nullptr);
    scratch.folder.getChildFile("rig").deleteRecursively();
    auto* files = xml->getChildByName("VIRN_FILES");
    // Half the limit plus one pieces of two characters each always exceed the limit: for a limit
    // of 100 that is 51 pieces, or 102 characters, before the slash and the file name are added.
    const auto padding = juce::String::repeatedString("./", kMaxStoredPathChars / 2 + 1);
    // Only the paths change; the embedded data stays in the state. An empty slot afterwards is
    // therefore due to the path's length and not to a missing copy.
    for (auto* key : { "ampCapture", "pedalCapture1", "ir0" })
        files->setAttribute(key, "/" + padding + juce::File(files->getStringAttribute(key)).getFileName());
    // Once the "./" pieces are dropped this is the root folder, which exists, so only the length
    // can be the reason for leaving the capture folder empty.
    files->setAttribute("capFolder", "/" + padding);
    juce::MemoryBlock hostile;
    session::encodeStateXml(*xml, hostile);

    SessionTestChain fresh(false, rig.chain.recoveredFolder);
    fresh.setStateInformation(hostile.getData(), int(hostile.getSize()));
    EXPECT_TRUE(fresh.paths.ampCapture.isEmpty());
    EXPECT_TRUE(fresh.paths.pedalCaptures[1].isEmpty());
    EXPECT_TRUE(fresh.paths.cabAIr[0].isEmpty());
    EXPECT_TRUE(fresh.paths.captureFolder.isEmpty());
    // The comparison is with the whole entry, so nothing may follow the space: the fallback is
    // told an empty name, not the oversized path. The printed log is cut to 300 characters in case
    // such a path does turn up in it.
    EXPECT_TRUE(fresh.calls.contains("fallBack ")) << fresh.calls.joinIntoString(", ").substring(0, 300);
    EXPECT_TRUE(fresh.calls.contains("clearCabIr 0"));
    EXPECT_FALSE(rig.chain.recoveredFolder.getChildFile("Lead Amp.nam").exists());
}

TEST(SessionState, MissingCaptureFallsBackAndEmptiesPedals)
{
    ScratchFolder scratch;
    SessionTestChain chain(false, scratch.folder.getChildFile("Recovered Files"));
    // The pedal is on both in the chain and in the stored state, so the 0 read back below can come
    // only from the restore switching it off. Slots count from 0 and parameter ids from 1, so
    // pedalCapture1 belongs to pcap2On.
    setPlain(chain, "pcap2On", 1.0f);
    const auto saved = stateFromXml(
        "<VIRN soundV=\"1\"><PARAM id=\"pcap2On\" value=\"1\"/><VIRN_FILES ampCapture=\"C:\\Caps\\Bass Big.nam\" "
        "pedalCapture1=\"/gone/p.nam\" spaceIr=\"\" ir0=\"\" ir1=\"\"/></VIRN>");
    chain.setStateInformation(saved.getData(), int(saved.getSize()));
    EXPECT_TRUE(chain.calls.contains("clearAmpCapture"));
    // The stored path is passed on and shown exactly as written, backslashes and all, even though
    // it has the form of another platform.
    EXPECT_TRUE(chain.calls.contains("fallBack C:\\Caps\\Bass Big.nam"));
    EXPECT_EQ(chain.notice, "Capture not found: C:\\Caps\\Bass Big.nam");
    EXPECT_TRUE(chain.calls.contains("clearPedal 1"));
    EXPECT_FLOAT_EQ(chain.plain("pcap2On"), 0.0f);
    EXPECT_TRUE(chain.calls.contains("clearSpaceIr"));
    EXPECT_FALSE(chain.calls.contains("dropCabBIr 0")) << "cab B had no user IR to drop";
}

// Earlier builds kept the default cab IRs in the shared temporary folder, and states name them
// there. Whatever lies at that path (anyone may put a file there), the program's own copy plays.
TEST(SessionState, DefaultCabIrsNamedInTheSharedTemporaryFolderPlayTheProgramsOwnCopy)
{
    ScratchFolder scratch;
    SessionTestChain chain(false, scratch.folder.getChildFile("Recovered Files"));
    const auto shared = scratch.folder.getChildFile("tmp/VIRN-builtin");
    ASSERT_TRUE(shared.createDirectory());
    // Files really are present at the stored paths, so a restore that only asked whether the file
    // exists would play the planted ones.
    for (int mic = 0; mic < 2; ++mic)
        ASSERT_TRUE(shared.getChildFile(defaultCabIrName(mic)).replaceWithText("planted by someone else"));
    const auto saved =
        stateFromXml("<VIRN soundV=\"1\"><VIRN_FILES ampCapture=\"\" ir0=\""
                     + shared.getChildFile(defaultCabIrName(0)).getFullPathName() + "\" ir1=\""
                     + shared.getChildFile(defaultCabIrName(1)).getFullPathName() + "\" spaceIr=\"\"/></VIRN>");
    chain.setStateInformation(saved.getData(), int(saved.getSize()));
    for (int mic = 0; mic < 2; ++mic)
    {
        EXPECT_EQ(chain.paths.cabAIr[size_t(mic)], defaultCabIrFile(mic).getFullPathName()) << mic;
        EXPECT_TRUE(defaultCabIrFile(mic).isAChildOf(builtinContentFolder()));
    }
}

TEST(SessionState, DeveloperTestModelsAreNeverLoaded)
{
    ScratchFolder scratch;
    // Both files exist, so they can be refused only for what they are called: the amp lies below
    // tests/models, the pedal has a name starting with VIRN-Test-.
    const auto model = scratch.file("repo/tests/models/lead.nam", "{}");
    const auto pedal = scratch.file("x/VIRN-Test-Boost.nam", "{}");
    SessionTestChain chain(false, scratch.folder.getChildFile("Recovered Files"));
    const auto saved =
        stateFromXml("<VIRN soundV=\"1\" rigKind=\"user\"><VIRN_FILES ampCapture=\"" + model.getFullPathName()
                     + "\" pedalCapture0=\"" + pedal.getFullPathName() + "\"/></VIRN>");
    chain.setStateInformation(saved.getData(), int(saved.getSize()));
    EXPECT_TRUE(chain.calls.contains("clearAmpCapture"));
    // Searches the joined log, because an entry for a load may carry a path after its name and
    // would not match as a whole.
    EXPECT_FALSE(chain.calls.joinIntoString("|").contains("loadAmp"));
    EXPECT_TRUE(chain.calls.contains("clearPedal 0"));
    EXPECT_TRUE(chain.paths.ampCapture.isEmpty());
}

TEST(SessionState, SessionWithoutFilesLeavesFilesAlone)
{
    SessionTestChain chain(false);
    // This file does not exist, and still the path stays: without a files element the restore
    // neither checks nor clears the slots.
    chain.paths.ampCapture = "/kept/a.nam";
    const auto saved = stateFromXml("<VIRN soundV=\"1\"><PARAM id=\"ampGain\" value=\"9\"/></VIRN>");
    chain.setStateInformation(saved.getData(), int(saved.getSize()));
    EXPECT_TRUE(chain.calls.isEmpty());
    EXPECT_EQ(chain.paths.ampCapture, "/kept/a.nam");
    EXPECT_FLOAT_EQ(chain.plain("ampGain"), 9.0f);
}

TEST(SessionState, WhatIsNotAStateChangesNothing)
{
    SessionTestChain chain(true);
    setPlain(chain, "ampGain", 8.0f);
    const auto rigTree = stateFromXml("<VIRN_RIG name=\"x\"><PARAM id=\"ampGain\" value=\"1\"/></VIRN_RIG>");
    // One case for each step of recognition: a magic with no length behind it, a full-sized block
    // with the wrong magic, and a well-formed block whose root element is not a session.
    const std::pair<juce::MemoryBlock, int> cases[] = {
        { juce::MemoryBlock("VC2!", 4), 4 },
        { juce::MemoryBlock("XXXXXXXXXXXXXXXX", 16), 16 },
        { rigTree, int(rigTree.getSize()) },
    };
    for (const auto& [data, size] : cases)
    {
        const int fadesBefore = chain.fadeRequests;
        chain.setStateInformation(data.getData(), size);
        EXPECT_EQ(chain.events.strings.getLast(), "host restored the session state (" + juce::String(size) + " bytes)");
        // The fade is asked for even when the data turns out to be useless. Three cases give one
        // request each, hence the 3 for chain B at the end.
        EXPECT_EQ(chain.fadeRequests, fadesBefore + 1);
        EXPECT_FLOAT_EQ(chain.plain("ampGain"), 8.0f);
    }
    EXPECT_EQ(chain.chainB->fadeRequests, 3) << "chain B's fade is raised before the data is looked at";
}

// A blob holding the text byte for byte, as a DAW project someone sent would.
juce::MemoryBlock rawState(const juce::String& text)
{
    // The layout is four magic bytes, the text's length in bytes as a little-endian integer, the
    // text, and a closing zero that the length does not count. The first two parts are the 8 bytes
    // other tests compare sizes with. Building it by hand keeps hostile text away from the parser
    // that stateFromXml would run first.
    juce::MemoryOutputStream out;
    out.write("VC2!", 4);
    out.writeInt(int(text.getNumBytesAsUTF8()));
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
    return out.getMemoryBlock();
}

// What would hang the framework's parser, run it off the stack or out of memory is refused before
// it parses: the current settings stay, and the event log says why.
TEST(SessionState, HostileBlobsAreRefusedAndTheCurrentStateStays)
{
    SessionTestChain chain(false);
    setPlain(chain, "ampGain", 8.0f);
    juce::String laughs =
        "<!DOCTYPE VIRN [<!ENTITY l0 \"" + juce::String::repeatedString("<PARAM id='x'/>", 100) + "\">";
    // Each level repeats the one before it 30 times. With 100 elements in l0, five such levels and
    // 30 uses of l5 in the body, a few kilobytes of text would expand to 100 * 30^6, about 73
    // billion elements.
    for (int k = 1; k < 6; ++k)
        laughs << "<!ENTITY l" << k << " \"" << juce::String::repeatedString("&l" + juce::String(k - 1) + ";", 30)
               << "\">";
    laughs << "]><VIRN soundV=\"1\"><PARAM id=\"ampGain\" value=\"1\"/>" << juce::String::repeatedString("&l5;", 30)
           << "</VIRN>";
    const struct
    {
        // The reason is a piece of the expected log message. Checking it proves that the blob was
        // refused by the intended rule and not by some other one that happened to come first.
        juce::String text, reason;
    } cases[] = {
        { "<VIRN soundV=\"1\"><?p?>y<PARAM id=\"ampGain\" value=\"1\"/></VIRN>", "processing instruction" },
        { "<!DOCTYPE VIRN [<!ENTITY a \"&a;\">]><VIRN><PARAM id=\"ampGain\" value=\"&a;\"/></VIRN>", "DOCTYPE" },
        { laughs, "DOCTYPE" },
        { "<VIRN>" + juce::String::repeatedString("<PARAM/>", kMaxUserXmlElements) + "</VIRN>", "elements" },
    };
    // One chain serves all cases, so the gain of 8 has to survive every refusal in turn. The last
    // case holds the allowed number of elements plus the root, one more than the limit.
    for (const auto& c : cases)
    {
        const auto blob = rawState(c.text);
        chain.setStateInformation(blob.getData(), int(blob.getSize()));
        EXPECT_TRUE(chain.events.strings.getLast().contains("not restored")) << chain.events.strings.getLast();
        EXPECT_TRUE(chain.events.strings.getLast().contains(c.reason)) << chain.events.strings.getLast();
        EXPECT_FLOAT_EQ(chain.plain("ampGain"), 8.0f);
    }
    // The counter-check: the same hand-made layout with harmless text is accepted, so the refusals
    // above are due to the text, and they leave the chain able to restore.
    const auto plain = rawState("<VIRN soundV=\"1\"><PARAM id=\"ampGain\" value=\"3\"/></VIRN>");
    chain.setStateInformation(plain.getData(), int(plain.getSize()));
    EXPECT_FLOAT_EQ(chain.plain("ampGain"), 3.0f);
}

// A state within every bound that still needs more memory than the process may have: the
// restore fails inside, the host's call returns, and the current settings stay.
TEST(SessionState, RunningOutOfMemoryWhileRestoringKeepsTheCurrentState)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own; no limit here";
#else
    // Built before the fork and before the limit, so the blob itself does not count against it.
    // Its value is 96 MiB long and the child may add 128 MiB, so two further copies, 192 MiB,
    // cannot fit.
    const auto blob = rawState("<VIRN soundV=\"1\"><PARAM id=\"ampGain\" value=\"1\"/><PARAM id=\"note\" value=\""
                               + juce::String::repeatedString("A", 96 << 20) + "\"/></VIRN>");
    // The limit holds for a whole process, so a child takes it and the remaining tests keep their
    // memory.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The chain is built and set up before the limit applies, so only the restore can run out
        // of memory.
        SessionTestChain chain(false);
        setPlain(chain, "ampGain", 8.0f);
        virn::test::limitAddressSpaceAboveNow(rlim_t(128) << 20);
        try
        {
            chain.setStateInformation(blob.getData(), int(blob.getSize()));
        }
        catch (...)
        {
            _exit(2); // the failure left the host's call
        }
        const bool kept = std::abs(chain.plain("ampGain") - 8.0f) < 1.0e-4f;
        const bool said = chain.events.strings.getLast().contains("memory");
        // The exit code carries the result to the parent: 0 for settings kept and the cause
        // logged, 1 for either of them missing, 2 above for an exception that got out. _exit skips
        // the exit handlers and stream flushing inherited from the parent.
        _exit(kept && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so WIFEXITED is asked first and a crash counts
    // as a failure too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
}

TEST(SessionState, OlderFormsAreUpgraded)
{
    // Each row is a small old state and a check that runs once it has been restored; the first
    // text names the row in a failure message.
    struct Case
    {
        const char* why;
        const char* xml;
        std::function<void(SessionTestChain&)> check;
    };
    auto prop = [](SessionTestChain& c, const char* key) { return c.parameters.state.getProperty(key); };
    const Case cases[] = {
        { "cabSpeaker 2 without cabSpk2 becomes V30", R"(<VIRN><PARAM id="cabSpeaker" value="2"/></VIRN>)",
          [](SessionTestChain& c) {
              EXPECT_FLOAT_EQ(c.plain("cabSpk2"), 1.0f);
              EXPECT_FALSE(session::findParamChild(c.parameters.state, "cabSpeaker").isValid());
          } },
        { "cabSpk 8 becomes LEGEND V12", R"(<VIRN><PARAM id="cabSpk" value="8"/></VIRN>)",
          [](SessionTestChain& c) { EXPECT_FLOAT_EQ(c.plain("cabSpk2"), 7.0f); } },
        { "cabSpeaker wins over cabSpk; 2.5 rounds to even",
          R"(<VIRN><PARAM id="cabSpeaker" value="2.5"/><PARAM id="cabSpk" value="4"/></VIRN>)",
          [](SessionTestChain& c) {
              // 2.5 goes to the even 2, which becomes 1 just as in the first row. The 4 stored
              // under cabSpk plays no part, and its entry has to be gone afterwards.
              EXPECT_FLOAT_EQ(c.plain("cabSpk2"), 1.0f);
              EXPECT_FALSE(session::findParamChild(c.parameters.state, "cabSpk").isValid());
          } },
        { "an existing cabSpk2 is kept",
          R"(<VIRN><PARAM id="cabSpk2" value="4"/><PARAM id="cabSpeaker" value="1"/></VIRN>)",
          [](SessionTestChain& c) { EXPECT_FLOAT_EQ(c.plain("cabSpk2"), 4.0f); } },
        { "negative auLevel becomes 50; missing transpose becomes 0",
          R"(<VIRN><PARAM id="auLevel" value="-3"/></VIRN>)",
          [](SessionTestChain& c) {
              EXPECT_FLOAT_EQ(c.plain("auLevel"), 50.0f);
              EXPECT_FLOAT_EQ(c.plain("transpose"), 0.0f);
          } },
        { "knew wmMode, not teqOn, no soundV", R"(<VIRN><PARAM id="wmMode" value="1"/></VIRN>)",
          [&](SessionTestChain& c) {
              // With no soundV, the restore stamps the state with version marks worked out from
              // which parameters it knew, so that it can be told from a newer one.
              EXPECT_EQ(int(prop(c, "cabMatchV")), 2);
              EXPECT_EQ(int(prop(c, "fxV")), 2);
              EXPECT_EQ(int(prop(c, "wmV")), 2);
              EXPECT_EQ(int(prop(c, "fuzzV")), 1);
              EXPECT_EQ(int(prop(c, "soundV")), 0);
              EXPECT_EQ(int(prop(c, "anTrimV")), 1);
              EXPECT_EQ(int(prop(c, "brightV")), 2);
              EXPECT_FALSE(bool(prop(c, "harmWarmth")));
          } },
        { "soundV present: anTrimV 2, nothing else stamped", R"(<VIRN soundV="1"/>)",
          [&](SessionTestChain& c) {
              // The mark depends on the state's age: 1 for one without soundV, as in the row
              // above, 2 for one with soundV, and 3 for what the chain writes today, as
              // WritesTheDocumentedLayout checks.
              EXPECT_EQ(int(prop(c, "anTrimV")), 2);
              EXPECT_FALSE(c.parameters.state.hasProperty("harmWarmth"));
              EXPECT_FALSE(c.parameters.state.hasProperty("fxV"));
          } },
        { "bright switch of a CAPTURE amp without brightV goes off",
          R"(<VIRN soundV="1"><PARAM id="ampBright" value="1"/><PARAM id="ampModel" value="3"/></VIRN>)",
          [](SessionTestChain& c) { EXPECT_FLOAT_EQ(c.plain("ampBright"), 0.0f); } },
        { "bright switch with brightV stays",
          R"(<VIRN soundV="1" brightV="1"><PARAM id="ampBright" value="1"/><PARAM id="ampModel" value="3"/></VIRN>)",
          [](SessionTestChain& c) { EXPECT_FLOAT_EQ(c.plain("ampBright"), 1.0f); } },
        { "brightV and anOn known: harmWarmth not stamped", R"(<VIRN brightV="2"><PARAM id="anOn" value="0"/></VIRN>)",
          [](SessionTestChain& c) { EXPECT_FALSE(c.parameters.state.hasProperty("harmWarmth")); } },
        { "quClassic from the rig identity", R"(<VIRN soundV="1" rigKind="factory" rigName="RUZAZA DIVO"/>)",
          [&](SessionTestChain& c) { EXPECT_TRUE(bool(prop(c, "quClassic"))); } },
        { "no ptOn and pmTight 0.7 turns ptOn on", R"(<VIRN soundV="1" pmTight="0.7"/>)",
          [](SessionTestChain& c) { EXPECT_FLOAT_EQ(c.plain("ptOn"), 1.0f); } },
        { "stored ptOn stays off whatever pmTight says",
          R"(<VIRN soundV="1" pmTight="0.7"><PARAM id="ptOn" value="0"/></VIRN>)",
          [](SessionTestChain& c) { EXPECT_FLOAT_EQ(c.plain("ptOn"), 0.0f); } },
        { "no dbVer with the doubler on keeps the old doubler",
          R"(<VIRN soundV="1"><PARAM id="dbOn" value="1"/></VIRN>)",
          [&](SessionTestChain& c) { EXPECT_EQ(int(prop(c, "dbVer")), 1); } },
        { "no dbVer with the doubler off takes the current one", R"(<VIRN soundV="1"/>)",
          [&](SessionTestChain& c) { EXPECT_EQ(int(prop(c, "dbVer")), 2); } },
        { "a lower-case root is still a session", R"(<virn soundV="1"><PARAM id="ampGain" value="1.5"/></virn>)",
          [](SessionTestChain& c) {
              EXPECT_FLOAT_EQ(c.plain("ampGain"), 1.5f);
              // The live tree must end up with the upper-case type whatever the stored root was
              // called.
              EXPECT_EQ(c.parameters.state.getType().toString(), "VIRN");
          } },
        { "a value that is not finite falls back to the default",
          R"(<VIRN soundV="1"><PARAM id="ampGain" value="nan"/><PARAM id="auLevel" value="inf"/></VIRN>)",
          [](SessionTestChain& c) {
              EXPECT_TRUE(std::isfinite(c.plain("ampGain")));
              EXPECT_TRUE(std::isfinite(c.plain("auLevel")));
          } },
        // The framework binds a parameter to the first child carrying its id, whatever the
        // child's element name.
        { "a value that is not finite under another element name falls back too",
          R"(<VIRN soundV="1"><PQRAM id="inGain" value="nan"/><X id="ampGain" value="-inf"/></VIRN>)",
          [](SessionTestChain& c) {
              EXPECT_TRUE(std::isfinite(c.plain("inGain")));
              EXPECT_TRUE(std::isfinite(c.plain("ampGain")));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // A new chain for every row, so a mark or value left by an earlier row cannot make a later
        // one pass.
        SessionTestChain chain(false);
        const auto data = stateFromXml(c.xml);
        // Catches a mistyped row: XML that does not parse gives an empty block, which would
        // restore nothing and leave the check looking at defaults.
        ASSERT_GT(data.getSize(), 8u);
        chain.setStateInformation(data.getData(), int(data.getSize()));
        c.check(chain);
    }
}

// The remembered guitar cab's five values: a piece left out or not a number reads as 1, a
// shorter list fills up with 1, and pieces past the fifth are not read.
TEST(SessionState, GuitarCabValuesAreTheFirstFivePieces)
{
    struct Case
    {
        juce::String list;
        std::array<float, 5> want;
    };
    // An empty piece keeps its place: "0.5,,0.2" reads as 0.5, 1, 0.2 and is then filled up with
    // two more ones. Spaces around a number do not matter, and nan and inf count as not a number.
    // The row with 100000 extra pieces is there to show that a long tail changes nothing.
    const Case cases[] = {
        { "0.5000,0.0000,1.0000,0.2500,1.0000", { 0.5f, 0.0f, 1.0f, 0.25f, 1.0f } },
        { "0.5,,0.2", { 0.5f, 1.0f, 0.2f, 1.0f, 1.0f } },
        { "", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f } },
        { " 0.3 , 0.4", { 0.3f, 0.4f, 1.0f, 1.0f, 1.0f } },
        { "nan,inf,2,3,4,5,6", { 1.0f, 1.0f, 2.0f, 3.0f, 4.0f } },
        { "0,0,0,0,0," + juce::String::repeatedString("9,", 100000), { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { "0.1,0.2,0.3,0.4", { 0.1f, 0.2f, 0.3f, 0.4f, 1.0f } },
    };
    for (const auto& c : cases)
    {
        // Shortened because one list runs to some 200000 characters, which would swamp a failure
        // message.
        SCOPED_TRACE(c.list.substring(0, 40));
        SessionTestChain chain(false);
        auto xml = juce::parseXML(R"(<VIRN soundV="1"><VIRN_FILES/></VIRN>)");
        xml->getChildByName("VIRN_FILES")->setAttribute("userIrParams", c.list);
        juce::MemoryBlock data;
        // Uses the framework's own writer where other tests use the session encoder, so the
        // restore is shown to read that form as well.
        juce::AudioProcessor::copyXmlToBinary(*xml, data);
        chain.setStateInformation(data.getData(), int(data.getSize()));
        for (size_t i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ(chain.paths.savedGuitarCabValues[i], c.want[i]) << i;
    }
}

TEST(SessionState, MidiMapTokensApplyOneByOne)
{
    SessionTestChain chain(true);
    // Three tokens take effect. Of the rest, 200 is beyond the MIDI controller numbers 0 to 127,
    // "none" has no equals sign, and the last names an unknown parameter. The space and plus sign
    // before 7 are skipped over.
    const auto data =
        stateFromXml(R"(<VIRN soundV="1" midiMap="80=hzOn;81=B:puOn;200=ncOn;none; +7x=ncOn;5=noSuchId"/>)");
    chain.setStateInformation(data.getData(), int(data.getSize()));
    EXPECT_EQ(chain.midiMap[80].load(), chain.target("hzOn"));
    EXPECT_EQ(chain.midiMap[81].load(), chain.chainB->target("puOn", ChainSide::b));
    EXPECT_EQ(chain.midiMap[7].load(), chain.target("ncOn")) << "digits are read up to the first other character";
    // Counting the whole map proves that the rejected tokens left no entry anywhere, which the
    // three lookups above could not show.
    int mapped = 0;
    for (auto& e : chain.midiMap)
        mapped += e.load().isValid();
    EXPECT_EQ(mapped, 3);
    // Unusable tokens do not send the chain back to the default map; only a state with no map at
    // all does, as the second half shows.
    EXPECT_EQ(chain.resets, 0);

    const auto noMap = stateFromXml(R"(<VIRN soundV="1"/>)");
    chain.setStateInformation(noMap.getData(), int(noMap.getSize()));
    EXPECT_EQ(chain.resets, 1) << "a session without a map gets the default map";
}

TEST(SessionState, FactoryRigKeepsOnlyItsOwnCaptures)
{
    ScratchFolder scratch;
    const auto own = scratch.file("caps/OwnDrive.nam", "{}");
    const auto foreign = scratch.file("caps/OtherRigFuzz.nam", "{}");
    const auto mine = scratch.file("caps/MyOwnPick.nam", "{}");
    // All three files exist, so a slot that comes back empty was emptied by the factory rig rule
    // and not because its file is missing.
    auto makeState = [&](bool edited) {
        return stateFromXml("<VIRN soundV=\"1\" rigKind=\"factory\" rigName=\"DEFAULT (PALM CHUG)\" rigEdited=\""
                            + juce::String(edited ? "1" : "0") + "\"><VIRN_FILES ampCapture=\"\" pedalCapture0=\""
                            + own.getFullPathName() + "\" pedalCapture1=\"" + foreign.getFullPathName()
                            + "\" pedalCapture2=\"" + mine.getFullPathName() + "\"/></VIRN>");
    };
    // The rig named in the state is not in this list under that name. The expectations below treat
    // the CHUGS entry as its own, because OwnDrive.nam is kept even in the unedited case.
    const std::vector<SessionFactoryRig> rigs = {
        { "BLUES CRUNCH", "", "" },
        { "CHUGS", "", "OwnDrive.nam" },
        { "FUZZ WALL", "", "OtherRigFuzz.nam" },
    };

    SessionTestChain unedited(true);
    unedited.factoryRigs = rigs;
    const auto a = makeState(false);
    unedited.setStateInformation(a.getData(), int(a.getSize()));
    EXPECT_EQ(unedited.paths.pedalCaptures[0], own.getFullPathName());
    EXPECT_TRUE(unedited.paths.pedalCaptures[1].isEmpty());
    EXPECT_TRUE(unedited.paths.pedalCaptures[2].isEmpty());
    // An unedited factory rig takes chain B from the factory as well, while an edited one must not
    // ask for it, as the last check of this test shows.
    EXPECT_TRUE(unedited.calls.contains("factoryChainB 1"));

    SessionTestChain edited(true);
    edited.factoryRigs = rigs;
    // The state says nothing about chain B, so this path is already in place when the restore
    // starts and has to be removed by the same rule as chain A's.
    edited.chainB->paths.pedalCaptures[3] = foreign.getFullPathName();
    const auto b = makeState(true);
    edited.setStateInformation(b.getData(), int(b.getSize()));
    EXPECT_EQ(edited.paths.pedalCaptures[0], own.getFullPathName());
    EXPECT_TRUE(edited.paths.pedalCaptures[1].isEmpty()) << "another factory rig's capture";
    // No factory rig lists this file, so in an edited rig it counts as the player's own choice and
    // stays; the unedited rig above loses it.
    EXPECT_EQ(edited.paths.pedalCaptures[2], mine.getFullPathName());
    EXPECT_TRUE(edited.calls.contains("clearPedal 3"))
        << "an empty slot counts as another rig's when the rig has a pedal";
    EXPECT_TRUE(edited.chainB->paths.pedalCaptures[3].isEmpty());
    EXPECT_FALSE(edited.calls.contains("factoryChainB 1"));
}

TEST(SessionState, StaleLoudnessMatchStartsOneRemeasure)
{
    struct Case
    {
        const char* attrs;
        int expected;
    };
    // A stored match is stale when it is not zero and its version is missing or below 2. A zero or
    // absent matchDb has nothing to measure again, whatever the version.
    const Case cases[] = {
        { R"(matchDb="2.5")", 1 },
        { R"(matchDb="2.5" matchV="1")", 1 },
        { R"(matchDb="2.5" matchV="2")", 0 },
        { R"(matchDb="0")", 0 },
        { "", 0 },
    };
    for (const auto& c : cases)
    {
        // Built with a chain B, so an expected 1 also means that the pair starts a single
        // measurement and not one for each chain.
        SessionTestChain chain(true);
        const auto data = stateFromXml(juce::String("<VIRN soundV=\"1\" ") + c.attrs + "/>");
        chain.setStateInformation(data.getData(), int(data.getSize()));
        EXPECT_EQ(chain.remeasures.size(), c.expected) << c.attrs;
    }
}
