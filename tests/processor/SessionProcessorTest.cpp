// The session state of the real processor: byte-level round trips with user IRs on both
// chains, a restore on a host thread, and files restored from the embedded copies when they
// are missing on this computer.
#include "ProcessorProbe.h"
#include "ProcessorTestSupport.h"
#include "processor/VirnProcessor.h"
#include "session/SessionCodec.h"
#include "session/SessionFiles.h"
#include "support/AmpCaptureFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace virn;

namespace
{

// A home folder of its own, so that "Recovered Files" lands in a scratch folder.
struct ScratchHome
{
    // Each instance gets a folder named by a new Uuid, so scratch homes never share files. HOME
    // belongs to the whole process: the tests declare this object before their processors, which
    // C++ then destroys first, so HOME still points here while they live.
    ScratchHome()
        : home(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("virn-session-home")
                   .getChildFile(juce::Uuid().toString()))
    {
        home.createDirectory();
        // Copied into a String before setenv runs, because the pointer getenv returns may no
        // longer hold the old value once the variable is replaced.
        if (auto* old = std::getenv("HOME"))
            oldHome = old;
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchHome()
    {
        setenv("HOME", oldHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    // Writes a mono 24-bit WAV at 48 kHz: noise between -1 and 1 under an exponential decay, down
    // to about 0.37 after 200 samples (some 4 ms). The same seed and length give the same samples;
    // another seed at the same length gives different content in a file of the same size. Missing
    // parent folders are created.
    juce::File wav(const juce::String& relative, int samples, int seed) const
    {
        auto f = home.getChildFile(relative);
        f.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> ir(1, samples);
        juce::Random r(seed);
        for (int i = 0; i < samples; ++i)
            ir.setSample(0, i, (r.nextFloat() * 2.0f - 1.0f) * std::exp(-float(i) / 200.0f));
        juce::WavAudioFormat format;
        auto stream = f.createOutputStream();
        // The writer is declared after the stream and destroyed on return, which completes the WAV
        // header, so the caller gets a finished file.
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream.get(), 48000.0, 1, 24, {}, 0));
        if (writer != nullptr)
        {
            // A writer that was created owns the stream and deletes it, so the unique_ptr has to
            // let go or it would be deleted twice. When createWriterFor returns null the stream
            // stays with the unique_ptr.
            stream.release();
            writer->writeFromAudioSampleBuffer(ir, 0, samples);
        }
        return f;
    }

    juce::File home;
    // HOME as it was before the constructor changed it, empty if it was not set.
    juce::String oldHome;
};

juce::MemoryBlock stateOf(VirnProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Takes the value in the parameter's own units, such as 7.3 for ampGain, and converts it to the 0
// to 1 range that setValueNotifyingHost expects. An unknown id records a failure and leaves only
// this helper: the calling test runs on.
void setPlain(VirnProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

// The state as a computer without the files and without their embedded copies sees it (a
// capture above the embedding limit travels as its path only): every "_data" field dropped, in
// chain B's nested state too.
juce::MemoryBlock withoutEmbeddedFiles(const juce::MemoryBlock& state)
{
    // A block that cannot be decoded gives an empty block back, so callers need to check the size
    // before they rely on the result.
    auto xml = session::decodeStateXml(state.getData(), int(state.getSize()));
    if (xml == nullptr)
        return {};
    // Runs from the last attribute to the first, since removing one moves those after it down by
    // one index and a forward loop would skip the next.
    if (auto* files = xml->getChildByName("VIRN_FILES"))
        for (int i = files->getNumAttributes(); --i >= 0;)
            if (files->getAttributeName(i).endsWith("_data"))
                files->removeAttribute(files->getAttributeName(i));
    // Chain B's state is a complete encoded state of its own, kept as base64 in one attribute. It
    // is decoded, stripped by this same function and written back; the recursion ends at a state
    // with no CHAIN_B child.
    if (auto* chainB = xml->getChildByName("CHAIN_B"))
    {
        juce::MemoryBlock nested;
        nested.fromBase64Encoding(chainB->getStringAttribute("state"));
        chainB->setAttribute("state", withoutEmbeddedFiles(nested).toBase64Encoding());
    }
    juce::MemoryBlock out;
    session::encodeStateXml(*xml, out);
    return out;
}

} // namespace

// Saves a rig with IRs on both chains, restores it into new processors and expects each of them to
// save the very same bytes, first on the test's thread and then on another one.
TEST(SessionProcessor, RoundTripOfBothChainsGivesIdenticalBytes)
{
    ScratchHome scratch;
    const auto cabA = scratch.wav("irs/Close 57.wav", 3000, 1);
    const auto cabB = scratch.wav("irs/Room.wav", 2000, 2);
    const auto hall = scratch.wav("irs/Hall.wav", 9000, 3);

    VirnProcessor original;
    juce::String error;
    original.cabinets().loadCabIr(error, 0, cabA);
    ASSERT_TRUE(error.isEmpty()) << error;
    // The last argument is the mic index: 1 here is the slot read back below as cabBIr[1].
    original.getChainB()->cabinets().loadCabBIr(error, cabB, 1);
    ASSERT_TRUE(error.isEmpty()) << error;
    original.cabinets().loadSpaceIr(error, hall);
    ASSERT_TRUE(error.isEmpty()) << error;
    setPlain(original, "ampGain", 7.3f);
    setPlain(*original.getChainB(), "ampBass", 2.2f);
    // Edited, as the rig bar marks it: a restore of an unedited factory rig sets chain B up anew.
    original.parameters.state.setProperty("rigEdited", true, nullptr);
    const auto saved = stateOf(original);

    // Comparing bytes alone would also pass if both saves left the files out, so the saved state
    // is opened to see that the IRs and chain B are really in it.
    auto xml = session::decodeStateXml(saved.getData(), int(saved.getSize()));
    ASSERT_NE(xml, nullptr);
    ASSERT_NE(xml->getChildByName("VIRN_FILES"), nullptr);
    EXPECT_TRUE(xml->getChildByName("VIRN_FILES")->hasAttribute("ir0_data"));
    EXPECT_TRUE(xml->getChildByName("VIRN_FILES")->hasAttribute("spaceIr_data"));
    ASSERT_NE(xml->getChildByName("CHAIN_B"), nullptr);

    VirnProcessor fresh;
    fresh.setStateInformation(saved.getData(), int(saved.getSize()));
    // The IRs are still on disk, so the restored paths have to be the original ones and not those
    // of recovered copies.
    EXPECT_EQ(fresh.session().sessionPaths().cabAIr[0], cabA.getFullPathName());
    EXPECT_EQ(fresh.getChainB()->session().sessionPaths().cabBIr[1], cabB.getFullPathName());
    EXPECT_EQ(fresh.session().sessionPaths().spaceIr, hall.getFullPathName());
    EXPECT_FALSE(recoveredFilesFolder().exists()) << "files on disk need no recovery";
    const auto again = stateOf(fresh);
    EXPECT_EQ(again.getSize(), saved.getSize());
    EXPECT_EQ(again, saved);

    // As hosts do: restore and save on a thread of their own while the message loop runs.
    VirnProcessor onHostThread;
    // Written by the host thread and read here only after join, so it needs no lock of its own.
    juce::MemoryBlock fromThread;
    std::atomic<bool> done { false };
    std::thread host([&] {
        onHostThread.setStateInformation(saved.getData(), int(saved.getSize()));
        onHostThread.getStateInformation(fromThread);
        done.store(true);
    });
    // This thread keeps delivering messages while the other one works, as a plain join would stop
    // the message loop. The check is an EXPECT so that a timeout still reaches join: destroying a
    // thread that was not joined ends the program.
    EXPECT_TRUE(test::pumpUntil([&] { return done.load(); }, 60000));
    host.join();
    EXPECT_EQ(fromThread, saved);
}

TEST(SessionProcessor, MissingFilesAreRecoveredDistinctAndLoaded)
{
    ScratchHome scratch;
    // Two different IRs of the same name and the same size.
    const auto first = scratch.wav("a/Cab.wav", 2500, 11);
    const auto second = scratch.wav("b/Cab.wav", 2500, 12);
    // Neither name nor size can tell the two files apart, so only their content can keep the
    // recovery from taking one for the other.
    ASSERT_EQ(first.getSize(), second.getSize());

    VirnProcessor original;
    juce::String error;
    original.cabinets().loadCabIr(error, 0, first);
    original.cabinets().loadCabBIr(error, second, 0);
    const auto saved = stateOf(original);
    // Deleted after the save, which leaves the embedded copies as the only source for the restore.
    first.deleteFile();
    second.deleteFile();

    VirnProcessor elsewhere;
    elsewhere.setStateInformation(saved.getData(), int(saved.getSize()));
    const juce::File micA(elsewhere.session().sessionPaths().cabAIr[0]);
    const juce::File micB(elsewhere.session().sessionPaths().cabBIr[0]);
    EXPECT_EQ(micA.getParentDirectory(), recoveredFilesFolder());
    EXPECT_EQ(micB.getParentDirectory(), recoveredFilesFolder());
    EXPECT_NE(micA, micB);
    EXPECT_TRUE(micA.existsAsFile());
    EXPECT_TRUE(micB.existsAsFile());
    // Two distinct paths could still hold the same IR twice, so the contents are compared as well.
    juce::MemoryBlock a, b;
    micA.loadFileAsData(a);
    micB.loadFileAsData(b);
    EXPECT_NE(a, b);
    // The paths only show what the session refers to; the event lines show that each mic loaded
    // its recovered file.
    const auto events = elsewhere.getEvents().joinIntoString("\n");
    EXPECT_TRUE(events.contains("IR load mic 1: " + micA.getFileName() + " ok")) << events;
    EXPECT_TRUE(events.contains("CAB B IR load mic 1: " + micB.getFileName() + " ok")) << events;

    // The same session again reuses both recovered files.
    VirnProcessor third;
    third.setStateInformation(saved.getData(), int(saved.getSize()));
    EXPECT_EQ(third.session().sessionPaths().cabAIr[0], micA.getFullPathName());
    EXPECT_EQ(third.session().sessionPaths().cabBIr[0], micB.getFullPathName());
    // Had the second restore written new copies instead of finding the old ones, the folder would
    // hold more than two files.
    int files = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(recoveredFilesFolder(), false, "*", juce::File::findFiles))
        files += entry.getFile().existsAsFile() ? 1 : 0;
    EXPECT_EQ(files, 2);
}

TEST(SessionProcessor, CapturesComeBackFromTheSessionOnAnotherComputer)
{
    // Looked up before ScratchHome changes HOME, so the scratch folder has no influence on where
    // the capture is sought.
    const auto real = test::realTestCapture();
    if (!real.existsAsFile())
        GTEST_SKIP() << "test capture missing: " << real.getFullPathName();
    ScratchHome scratch;
    const auto amp = scratch.home.getChildFile("caps/Lead Drive.nam");
    const auto pedal = scratch.home.getChildFile("caps/Boost.nam");
    amp.getParentDirectory().createDirectory();
    ASSERT_TRUE(real.copyFileTo(amp));
    ASSERT_TRUE(real.copyFileTo(pedal));

    VirnProcessor original;
    juce::String error, result;
    original.ampSlot.loadCapture(error, amp);
    ASSERT_TRUE(error.isEmpty()) << error;
    // The amp takes two steps: the slot loads the file, then captures() is told the path and the
    // load's error, empty here. The pedal below does it in one call that returns its error text,
    // empty on success.
    original.captures().onAmpCaptureLoaded(result, amp, error, true);
    ASSERT_TRUE(original.captures().loadPedalCapture(1, pedal).isEmpty());
    // A player's own rig: an unedited factory rig would drop captures that are not its own.
    original.parameters.state.setProperty("rigKind", "user", nullptr);
    const auto saved = stateOf(original);
    scratch.home.getChildFile("caps").deleteRecursively();

    VirnProcessor elsewhere;
    elsewhere.setStateInformation(saved.getData(), int(saved.getSize()));
    const auto paths = elsewhere.session().sessionPaths();
    // The folder starts empty and the two names differ, so both copies keep their original file
    // names.
    EXPECT_EQ(paths.ampCapture, recoveredFilesFolder().getChildFile("Lead Drive.nam").getFullPathName());
    EXPECT_EQ(paths.pedalCaptures[1], recoveredFilesFolder().getChildFile("Boost.nam").getFullPathName());
    EXPECT_TRUE(elsewhere.ampSlot.hasCapture.load()) << "the recovered capture is loaded";
    EXPECT_TRUE(elsewhere.pedalSlots[1].hasCapture.load());
    EXPECT_EQ(juce::File(paths.ampCapture).getSize(), real.getSize());
    // A capture that was recovered must not be reported to the player as missing.
    const auto notice = elsewhere.getPendingStatusNotice();
    EXPECT_TRUE(notice.isEmpty()) << notice;
}

// Names in a script of two to four bytes a character, as long as the player's file system takes
// them (a browser's download writes the name as it is): the copy that comes back, and the copy
// beside a different file that already holds the name, leave room for the content tag and for
// the temporary file each is written through.
TEST(SessionProcessor, CapturesWithLongNamesInOtherScriptsComeBackOnAnotherComputer)
{
    ScratchHome scratch;
    const auto folder = scratch.home.getChildFile(juce::String::fromUTF8("\xe6\x97\xa5\xe6\x9c\xac caps"));
    ASSERT_TRUE(folder.createDirectory());
    // The byte counts include the four of ".nam": 83 x 3 + 4 = 253, 62 x 4 + 4 = 252 and 125 x 2 +
    // 4 = 254. Common file systems stop at 255 bytes a name, so hardly anything can be added to
    // these.
    const struct
    {
        const char* what;
        juce::String stem;
    } names[] = {
        { "Japanese, 253 bytes", juce::String::repeatedString(juce::String::fromUTF8("\xe9\x9f\xb3"), 83) },
        { "emoji, 252 bytes", juce::String::repeatedString(juce::String::fromUTF8("\xf0\x9f\x8e\xb8"), 62) },
        { "Cyrillic, 254 bytes", juce::String::repeatedString(juce::String::fromUTF8("\xd0\xb6"), 125) },
    };
    for (const auto& name : names)
        for (const bool nameTaken : { false, true })
        {
            const auto context = juce::String(name.what) + (nameTaken ? ", its name taken" : "");
            // Written under a short name and then moved, so that a file system refusing the long
            // name fails at the move and not inside the helper.
            const auto written = test::writeLinearCapture(folder, "download.nam", { 0.5f, 0.2f });
            const auto capture = folder.getChildFile(name.stem + ".nam");
            ASSERT_TRUE(written.moveFileTo(capture)) << context << ": the player's file system takes the name";
            VirnProcessor original;
            juce::String error, result;
            original.ampSlot.loadCapture(error, capture);
            ASSERT_TRUE(error.isEmpty()) << error;
            original.captures().onAmpCaptureLoaded(result, capture, error, true);
            original.parameters.state.setProperty("rigKind", "user", nullptr);
            const auto saved = stateOf(original);
            // Read before the file is deleted, to compare with the recovered copy.
            const auto bytes = capture.loadFileAsString();
            capture.deleteFile();
            // Clears what the previous pass recovered; otherwise its copy could be reused and this
            // pass would prove nothing.
            recoveredFilesFolder().deleteRecursively();
            if (nameTaken)
            {
                // Puts different content under the very name the recovery would choose first, so
                // it has to find another name.
                ASSERT_TRUE(recoveredFilesFolder().createDirectory());
                ASSERT_TRUE(recoveredFilesFolder()
                                .getChildFile(safeRecoveredFileName(capture.getFullPathName()))
                                .replaceWithText("another file of that name"))
                    << context;
            }

            VirnProcessor elsewhere;
            elsewhere.setStateInformation(saved.getData(), int(saved.getSize()));
            const auto path = elsewhere.session().sessionPaths().ampCapture;
            // The exact name is left open, since it may be shortened or tagged. Only the folder,
            // the content and the first 20 characters of the stem are fixed.
            EXPECT_TRUE(juce::File(path).isAChildOf(recoveredFilesFolder())) << context << ": " << path;
            EXPECT_EQ(juce::File(path).loadFileAsString(), bytes) << context;
            EXPECT_TRUE(juce::File(path).getFileName().startsWith(name.stem.substring(0, 20))) << context;
            EXPECT_TRUE(elsewhere.ampSlot.hasCapture.load()) << context << ": the recovered capture is loaded";
        }
}

// A session reopened where its captures are missing: the player is told of each chain's
// capture, and the next session, whose files are all there, carries no word of the last one's.
TEST(SessionProcessor, TheMissingCaptureNoticeSpeaksOfBothChainsAndOfTheSessionThatPlays)
{
    ScratchHome scratch;
    scratch.home.getChildFile("caps").createDirectory();
    const auto capA = test::writeLinearCapture(scratch.home.getChildFile("caps"), "Lead A.nam", { 0.5f, 0.2f });
    const auto capB = test::writeLinearCapture(scratch.home.getChildFile("caps"), "Rhythm B.nam", { 0.7f });
    VirnProcessor original;
    for (auto [chain, file] : { std::pair { &original, capA }, std::pair { original.getChainB(), capB } })
    {
        juce::String error, result;
        chain->ampSlot.loadCapture(error, file);
        ASSERT_TRUE(error.isEmpty()) << error;
        chain->captures().onAmpCaptureLoaded(result, file, error, true);
        chain->parameters.state.setProperty("rigKind", "user", nullptr);
    }
    // With the embedded copies gone too, deleting the folder below leaves nothing to recover from,
    // and both chains have to report their capture.
    const auto missing = withoutEmbeddedFiles(stateOf(original));
    // Guards against the empty block that withoutEmbeddedFiles returns for a state it cannot
    // decode.
    ASSERT_GT(missing.getSize(), 8u);
    scratch.home.getChildFile("caps").deleteRecursively();
    VirnProcessor plain;
    const auto whole = stateOf(plain);

    VirnProcessor elsewhere;
    elsewhere.setStateInformation(missing.getData(), int(missing.getSize()));
    // Asked of the main processor only: its notice has to carry chain B's message as well.
    const auto notice = elsewhere.getPendingStatusNotice();
    EXPECT_TRUE(notice.contains("Capture not found: Lead A.nam")) << notice;
    EXPECT_TRUE(notice.contains("Capture not found: Rhythm B.nam")) << notice;

    // Restored into the same processor, because a new one would have no old notice to drop.
    elsewhere.setStateInformation(whole.getData(), int(whole.getSize()));
    EXPECT_EQ(elsewhere.getPendingStatusNotice(), "") << "the notice of a session that no longer plays";
}

TEST(SessionProcessor, SessionWithoutItsReverbIrClearsIt)
{
    ScratchHome scratch;
    const auto hall = scratch.wav("irs/Hall.wav", 4000, 5);
    VirnProcessor p;
    juce::String error;
    p.cabinets().loadSpaceIr(error, hall);
    // Shows that the IR was in use before the restore; without this the checks for false below
    // could pass on an engine that never had one.
    ASSERT_TRUE(test::probe(p).reverbEngine().irReady.load());

    // A processor that never loaded a reverb IR supplies the session without one.
    VirnProcessor plain;
    const auto saved = stateOf(plain);
    p.setStateInformation(saved.getData(), int(saved.getSize()));
    EXPECT_FALSE(test::probe(p).reverbEngine().irReady.load());
    EXPECT_FALSE(test::probe(p).legacyReverbEngine().irReady.load());
    EXPECT_TRUE(p.session().sessionPaths().spaceIr.isEmpty());
}
