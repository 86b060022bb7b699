// The processor's IR services on a real processor: cabinet IR loads with their event lines,
// the default cab and the remembered guitar cab, and the reverb IR limits.
#include "ProcessorProbe.h"
#include "ProcessorTestSupport.h"
#include "dsp/reverb/ReverbIrLoader.h"
#include "engines/cab/CabIrService.h"
#include "processor/VirnProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

using namespace virn;

namespace
{

// Files for one test in a folder with a unique name, so that tests running side by side do not
// meet. The tests declare it before the processor, which is therefore destroyed first, while its
// IR files still exist.
struct Scratch
{
    Scratch()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("virn-ir-tests")
                     .getChildFile(juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~Scratch() { folder.deleteRecursively(); }

    // A decaying noise burst written as a real WAV (or AIFF) file.
    juce::File wav(const juce::String& name, int samples, double rate = 48000.0, int channels = 1) const
    {
        auto f = folder.getChildFile(name);
        // A JUCE file output stream appends to an existing file, so an old one has to go first or
        // the new audio would land behind it.
        f.deleteFile();
        juce::AudioBuffer<float> ir(channels, samples);
        // The fixed seed makes the same noise on every run. The envelope falls to about 37% after
        // 300 samples and to roughly 0.1% after 2000.
        juce::Random r(1);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                ir.setSample(ch, i, (r.nextFloat() * 2.0f - 1.0f) * std::exp(-float(i) / 300.0f));
        std::unique_ptr<juce::AudioFormat> format;
        // hasFileExtension ignores case, so "hall.AIF" is written as a real AIFF file too.
        if (f.hasFileExtension("aif;aiff"))
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        auto stream = f.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format->createWriterFor(stream.get(), rate, unsigned(channels), 16, {}, 0));
        if (writer != nullptr)
        {
            // A writer that was created owns the stream and deletes it, so the smart pointer must
            // let go or the stream would be deleted twice. When no writer was created, the pointer
            // keeps the stream and frees it.
            stream.release();
            writer->writeFromAudioSampleBuffer(ir, 0, samples);
        }
        // The writer is destroyed on the way out, which completes the header and closes the file,
        // so the caller gets one that is ready to read.
        return f;
    }

    juce::File folder;
};

// Cuts away everything up to and including the "|EVENT " mark, so that tests can compare the text
// alone. The result is empty when there is no event, and also when the last line has no such mark.
juce::String lastEvent(VirnProcessor& p)
{
    const auto events = p.getEvents();
    return events.isEmpty() ? juce::String() : events[events.size() - 1].fromFirstOccurrenceOf("|EVENT ", false, false);
}

// An unknown id gives -999, outside the values tested here, so a mistyped name fails its check
// instead of dereferencing null.
float plain(VirnProcessor& p, const char* id)
{
    auto* param = p.parameters.getParameter(id);
    return param == nullptr ? -999.0f : param->convertFrom0to1(param->getValue());
}

} // namespace

TEST(ServiceCabIr, LoadsAndClearsWithTheirEventLines)
{
    Scratch scratch;
    VirnProcessor p;
    const auto ir = scratch.wav("My Cab.wav", 2000);
    // Taken before the failed load because the slot need not be empty on a new processor, which
    // starts with the built-in cab.
    const auto before = p.session().sessionPaths().cabAIr[0];

    juce::String error;
    p.cabinets().loadCabIr(error, 0, scratch.folder.getChildFile("missing.wav"));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(lastEvent(p), "IR load mic 1: missing.wav ERROR " + error);
    EXPECT_EQ(p.session().sessionPaths().cabAIr[0], before) << "a failed load keeps the previous path";

    // Mic indices count from 0 in the calls and in the stored paths, but from 1 in the event
    // lines: index 1 is logged as mic 2.
    p.cabinets().loadCabIr(error, 1, ir);
    EXPECT_TRUE(error.isEmpty()) << error;
    EXPECT_EQ(lastEvent(p), "IR load mic 2: My Cab.wav ok");
    EXPECT_EQ(p.session().sessionPaths().cabAIr[1], ir.getFullPathName());

    p.cabinets().clearCabIr(1);
    EXPECT_EQ(lastEvent(p), "IR clear mic 2 (built-in cab)");
    EXPECT_TRUE(p.session().sessionPaths().cabAIr[1].isEmpty());

    // An index past the end is brought back to the last mic: 5 is loaded as index 1, logged as mic
    // 2, and slot 0 stays empty.
    p.cabinets().loadCabBIr(error, ir, 5);
    EXPECT_EQ(lastEvent(p), "CAB B IR load mic 2: My Cab.wav ok");
    EXPECT_EQ(p.session().sessionPaths().cabBIr[1], ir.getFullPathName());
    EXPECT_TRUE(p.session().sessionPaths().cabBIr[0].isEmpty());
}

TEST(ServiceCabIr, DefaultCabIsWrittenOnceAndRewrittenWhenItsBytesDiffer)
{
    VirnProcessor p;
    const auto left = defaultCabIrFile(0);
    const auto right = defaultCabIrFile(1);
    EXPECT_EQ(left.getFileName(), "VIRN 4x12 Left.wav");
    // The start rig plays the built-in cab on chain A; chain B starts on the default cab.
    auto& b = *p.getChainB();
    EXPECT_EQ(b.session().sessionPaths().cabAIr[0], left.getFullPathName()) << "a new chain B plays the default cab";
    EXPECT_EQ(b.session().sessionPaths().cabAIr[1], right.getFullPathName());
    EXPECT_FLOAT_EQ(plain(b, "cabStereo"), 1.0f);
    const auto size = left.getSize();
    // A plain WAV header takes 44 bytes, so a larger file also holds sample data.
    ASSERT_GT(size, 44);

    left.replaceWithText("stale");
    EXPECT_TRUE(p.cabinets().loadDefaultCab(false));
    EXPECT_EQ(left.getSize(), size) << "another size is rewritten";

    // Same size, other content (planted, or damaged): rewritten too, never played.
    juce::MemoryBlock same(size_t(size), true);
    juce::MemoryBlock original;
    left.loadFileAsData(original);
    std::memcpy(same.getData(), original.getData(), 64);
    left.replaceWithData(same.getData(), same.getSize());
    EXPECT_TRUE(p.cabinets().loadDefaultCab(false));
    juce::MemoryBlock after;
    left.loadFileAsData(after);
    EXPECT_EQ(after, original);
    left.deleteFile();
    defaultCabIrFile(0);
}

TEST(ServiceCabIr, RemembersAndRestoresTheGuitarCab)
{
    Scratch scratch;
    VirnProcessor p;
    EXPECT_FALSE(p.cabinets().restoreGuitarCab()) << "nothing remembered while the default cab plays";

    const auto ir = scratch.wav("Greenback Close.wav", 1500);
    juce::String error;
    p.cabinets().loadCabIr(error, 0, ir);
    // Changed from its value on the default cab, so that the checks can tell a remembered mic
    // setting from one that was simply left in place.
    p.parameters.getParameter("mic2On")->setValueNotifyingHost(0.0f);
    EXPECT_TRUE(p.cabinets().loadDefaultCab(true));
    EXPECT_EQ(p.session().sessionPaths().savedGuitarCab[0], ir.getFullPathName());
    EXPECT_FLOAT_EQ(p.session().sessionPaths().savedGuitarCabValues[2], 0.0f) << "mic2On as it was";

    // Remembering again here must not replace the player's cab with the built-in one, or the
    // restore below would have nothing of the player's to bring back.
    p.cabinets().rememberGuitarCab(); // both mics on built-in IRs now: keeps what it had
    EXPECT_EQ(p.session().sessionPaths().savedGuitarCab[0], ir.getFullPathName());

    EXPECT_TRUE(p.cabinets().restoreGuitarCab());
    EXPECT_EQ(p.session().sessionPaths().cabAIr[0], ir.getFullPathName());
    EXPECT_FLOAT_EQ(plain(p, "mic2On"), 0.0f);
    // Restoring uses up the memory, so a second call returns false and leaves the cab as it is.
    EXPECT_FALSE(p.cabinets().restoreGuitarCab()) << "a second restore finds nothing";

    struct Case
    {
        const char* path;
        bool builtin;
    };
    // A path counts as built-in when it is empty, when it lies in a "VIRN-builtin" folder with
    // either kind of slash, or by its file name alone, as "/irs/VIRN Bass 8x10 Close.wav" shows.
    // The match is case-sensitive: the same name in lower case is taken for the player's own file.
    const Case cases[] = {
        { "", true },
        { "/tmp/VIRN-builtin/Any.wav", true },
        { "C:\\Temp\\VIRN-builtin\\Any.wav", true },
        { "/irs/VIRN Bass 8x10 Close.wav", true },
        { "/irs/virn bass 8x10 close.wav", false },
        { "/tmp/virn-builtin/Any.wav", false },
        { "/factory/IRs/Any.wav", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isBuiltinCabIr(c.path), c.builtin) << c.path;
}

// DEFAULT CAB as the CABINET page drives it, at the processor: the built-in cab in place of the
// player's IR (its IRs and mic settings remembered), and pressed again the player's cab back;
// round and round, and a press while the built-in cab already plays remembers nothing.
TEST(ServiceCabIr, DefaultCabTogglesTheBuiltinCabAndBack)
{
    Scratch scratch;
    VirnProcessor p;
    auto& cab = p.cabinets();
    // Both conditions are needed to give the cab back. Going by the memory alone could bring back
    // an older cab while the player has a new IR loaded; going by the built-in cab alone would try
    // to restore with nothing remembered, as on the first press below.
    const auto press = [&cab] {
        if (cab.cabAPlaysBuiltinIrs() && cab.hasRememberedGuitarCab())
            return cab.restoreGuitarCab();
        return cab.loadDefaultCab(true);
    };
    ASSERT_TRUE(cab.cabAPlaysBuiltinIrs()) << "the start rig plays the built-in cab";
    EXPECT_TRUE(press());
    EXPECT_FALSE(cab.hasRememberedGuitarCab()) << "nothing of the player's to give back";

    const auto ir = scratch.wav("Greenback Close.wav", 1500);
    juce::String error;
    cab.loadCabIr(error, 0, ir);
    ASSERT_TRUE(error.isEmpty()) << error;
    p.parameters.getParameter("mic2On")->setValueNotifyingHost(0.0f);
    ASSERT_FALSE(cab.cabAPlaysBuiltinIrs());
    // The second round shows that the memory used up by a restore is filled again by the next
    // press. In each round mic2On goes from 0 to 1 with the built-in cab and back to 0 with the
    // player's.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_TRUE(press());
        EXPECT_TRUE(cab.cabAPlaysBuiltinIrs());
        EXPECT_TRUE(cab.hasRememberedGuitarCab());
        EXPECT_EQ(p.session().sessionPaths().cabAIr[0], defaultCabIrFile(0).getFullPathName());
        EXPECT_FLOAT_EQ(plain(p, "mic2On"), 1.0f) << "the built-in cab plays both mics";
        EXPECT_TRUE(press());
        EXPECT_FALSE(cab.cabAPlaysBuiltinIrs());
        EXPECT_EQ(p.session().sessionPaths().cabAIr[0], ir.getFullPathName());
        EXPECT_FLOAT_EQ(plain(p, "mic2On"), 0.0f) << "the player's mic settings come back";
    }
}

TEST(ServiceReverbIr, AcceptsUpToTwentySeconds)
{
    Scratch scratch;
    struct Case
    {
        juce::File file;
        const char* message;
    };
    // At 48000 Hz, 20 seconds are 960000 samples: that length passes and one sample more is
    // refused. At the short end 7 samples count as empty and 8 do not. A missing "nowhere.mp3" is
    // reported as not found and the existing "song.mp3" as the wrong type, so existence is checked
    // before the extension.
    const Case cases[] = {
        { scratch.wav("twenty.wav", 960000), "" },
        { scratch.wav("over.wav", 960001), "That IR is longer than 20 seconds." },
        { scratch.wav("seven.wav", 7), "That IR is empty." },
        { scratch.wav("eight.wav", 8), "" },
        { scratch.wav("hall.AIF", 500), "" },
        { scratch.folder.getChildFile("sub.wav"), "Reverb IR file not found." },
        { scratch.folder.getChildFile("nowhere.mp3"), "Reverb IR file not found." },
        { scratch.folder.getChildFile("song.mp3"), "Reverb IRs must be .wav, .aiff or .flac files." },
        { scratch.folder.getChildFile("junk.wav"), "That file couldn't be read (damaged or unsupported format)." },
        { juce::File(), "Reverb IR file not found." },
    };
    // These can be created after the table because a juce::File holds just a path and looks at the
    // disk when asked. A folder named "sub.wav" has to be reported as not found, although
    // something exists at that path.
    scratch.folder.getChildFile("sub.wav").createDirectory();
    scratch.folder.getChildFile("song.mp3").replaceWithText("ID3 not really");
    scratch.folder.getChildFile("junk.wav").replaceWithText("not a wave file at all");
    for (const auto& c : cases)
    {
        bool stereo = true;
        EXPECT_EQ(checkReverbIrFile(c.file, stereo), juce::String(c.message)) << c.file.getFileName();
    }
    // Starts out false so that the true expected below must have been set by the call.
    bool stereo = false;
    EXPECT_TRUE(checkReverbIrFile(scratch.wav("stereo.wav", 100, 44100.0, 2), stereo).isEmpty());
    EXPECT_TRUE(stereo);
}

TEST(ServiceReverbIr, LoadSwitchesTheAlgorithmOnlyOnSuccess)
{
    Scratch scratch;
    VirnProcessor p;
    auto* algo = p.parameters.getParameter("slAlgo");
    ASSERT_NE(algo, nullptr);
    // Set explicitly so that both outcomes show: a refused file has to leave 0, and a loaded one
    // has to move the choice to 4.
    algo->setValueNotifyingHost(algo->convertTo0to1(0.0f));

    juce::String error;
    p.cabinets().loadSpaceIr(error, scratch.wav("long.wav", 960001));
    EXPECT_EQ(error, "That IR is longer than 20 seconds.");
    EXPECT_FLOAT_EQ(plain(p, "slAlgo"), 0.0f);
    EXPECT_TRUE(p.session().sessionPaths().spaceIr.isEmpty());
    EXPECT_FALSE(test::probe(p).reverbEngine().irReady.load());

    const auto hall = scratch.wav("hall.wav", 48000, 48000.0, 2);
    p.cabinets().loadSpaceIr(error, hall);
    EXPECT_TRUE(error.isEmpty()) << error;
    EXPECT_FLOAT_EQ(plain(p, "slAlgo"), 4.0f);
    EXPECT_EQ(p.session().sessionPaths().spaceIr, hall.getFullPathName());
    // One load has to make the IR ready in both reverb engines, the current and the legacy one.
    EXPECT_TRUE(test::probe(p).reverbEngine().irReady.load());
    EXPECT_TRUE(test::probe(p).legacyReverbEngine().irReady.load());
}

// A file that does not load changes nothing, so nothing is heard of it: the chain plays on
// without the fade an IR change takes (a dip to silence and the delay and reverb tails cut),
// for a missing file, one of another type, and one whose bytes are not audio. A file that
// loads still fades the chain while its IR goes in.
TEST(ServiceCabIr, AFailedLoadDoesNotInterruptTheSound)
{
    Scratch scratch;
    const auto notes = scratch.folder.getChildFile("notes.wav");
    // The extension is accepted and the bytes are not audio, so this file gets further than the
    // missing one and the .mp3 before it fails.
    ASSERT_TRUE(notes.replaceWithText("Cab IRs to try: the V30 one, the Greenback one."));
    const auto good = scratch.wav("Good.wav", 2000);
    // The good file comes last because it replaces the IR. Earlier in the list it could change the
    // level, and the files after it would be compared with a steady level that no longer applies.
    const juce::File files[] = { scratch.folder.getChildFile("missing.wav"), scratch.folder.getChildFile("cab.mp3"),
                                 notes, good };
    scratch.folder.getChildFile("cab.mp3").replaceWithText("ID3");
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto p = test::makePrepared(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // Runs on across blocks and across calls, so the phase of the tone does not jump; a jump would
    // be a click of the test's own making. The whole test plays about 440000 samples, which a
    // float still counts exactly.
    long played = 0;
    // The quietest 5 ms of the output over `blocks` blocks of a steady tone, as a level in dB.
    const auto quietest = [&](int blocks) {
        double lowest = 1e9, sum = 0.0;
        int count = 0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(c, i, 0.2f * std::sin(2.0f * 3.14159265f * 220.0f * float(played + i) / 48000.0f));
            played += block;
            p->processBlock(buffer, midi);
            for (int i = 0; i < block; ++i)
            {
                sum += buffer.getSample(0, i) * buffer.getSample(0, i);
                // 240 samples are 5 ms at 48000 Hz and slightly more than one cycle of the 220 Hz
                // tone (about 218 samples), so the level hardly depends on where in the cycle a
                // window starts. An unfinished window at the end of a call is dropped.
                if (++count == 240)
                {
                    // The tiny offset keeps the logarithm finite: digital silence reads as -300
                    // dB.
                    lowest = std::min(lowest, 10.0 * std::log10(sum / count + 1e-30));
                    sum = 0.0;
                    count = 0;
                }
            }
        }
        return lowest;
    };
    // 400 blocks are about 2.1 seconds. The result is dropped because the fade-in would count as
    // the quietest moment.
    quietest(400); // the start rig fades in and settles
    const double steady = quietest(200);
    ASSERT_GT(steady, -40.0) << "the tone is heard";
    for (const auto& file : files)
    {
        juce::String error;
        p->cabinets().loadCabIr(error, 0, file);
        // 80 blocks are about 0.43 seconds straight after the load, the stretch in which a fade
        // would show up.
        const double after = quietest(80);
        if (file == good)
        {
            EXPECT_TRUE(error.isEmpty()) << error;
            // The two limits lie far apart, so a partial dip fails either way. With a steady level
            // of -20 dB, a new IR has to reach below -60 dB, and a failed load has to stay above
            // -23 dB.
            EXPECT_LT(after, steady - 40.0) << "a new IR goes in under the chain's fade";
        }
        else
        {
            EXPECT_FALSE(error.isEmpty()) << file.getFileName();
            EXPECT_GT(after, steady - 3.0) << file.getFileName() << ": " << error;
        }
        // Plays on for about a second so that whatever one file caused has passed before the next
        // is measured.
        quietest(200);
    }
}
