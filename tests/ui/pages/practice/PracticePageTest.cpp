// The practice page on a real, prepared processor: songs through the page's player, loops to
// and from real files, the tempo controls and the hand-over of a loop to PARALLAX.
#include "ui/pages/practice/PracticePage.h"
#include "support/FileSizeLimit.h"
#include "support/WavFiles.h"
#include "tests/support/CountingAllocator.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/PageTestSupport.h"
#include "ui/pages/practice/PracticeLoopFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace virn
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

juce::AudioBuffer<float> sine(double frequency, double sampleRate, double seconds, int channels, float level = 0.5f)
{
    juce::AudioBuffer<float> audio(channels, int(seconds * sampleRate));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(
                c, i, level * float(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate)));
    return audio;
}

struct PracticePage : ::testing::Test
{
    PracticePage() { processor.prepareToPlay(rate, block); }

    // Renders seconds of audio with the input given (silence when null); the left output.
    std::vector<float> render(double seconds, const juce::AudioBuffer<float>* input = nullptr)
    {
        std::vector<float> out;
        const int channels = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, block);
        juce::MidiBuffer midi;
        for (int done = 0; done < int(seconds * rate); done += block)
        {
            buffer.clear();
            if (input != nullptr)
                for (int c = 0; c < processor.getTotalNumInputChannels(); ++c)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample(c, i,
                                         input->getSample(std::min(c, input->getNumChannels() - 1),
                                                          (done + i) % input->getNumSamples()));
            processor.processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        }
        return out;
    }

    void recordLoop(double seconds)
    {
        const auto input = sine(330.0, rate, 1.0, 2, 0.3f);
        processor.practice().postLooperCommand(1);
        render(seconds, &input);
        processor.practice().postLooperCommand(1);
        render(0.05);
        ASSERT_EQ(processor.practice().getLooperView().state, 2) << "closed and playing";
    }

    void settle()
    {
        ASSERT_TRUE(test::pumpUntil([&] { return !page->isWorking(); }));
    }

    test::TemporaryUserFolder user;
    VirnProcessor processor { false };
    test::RecordingServices services;
    std::unique_ptr<ui::PracticePage> page = std::make_unique<ui::PracticePage>(processor.editorModel(), services);
    const juce::File folder = user.root.getChildFile("files");
};

// Rising zero crossings per second of the signal's middle part.
double frequencyOf(const std::vector<float>& x, size_t from, size_t to)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : double(crossings - 1) * rate / double(last - first);
}

// A 44.1 kHz song played through the page at 48 kHz: converted to the processor's rate, so it
// lasts as long and sounds at the pitch it was made at (played unconverted it would be 8.8 %
// higher and shorter).
TEST_F(PracticePage, SongAtAnotherRateKeepsItsPitchAndLength)
{
    folder.createDirectory();
    const auto song = folder.getChildFile("tone.wav");
    test::writeWav(song, sine(440.0, 44100.0, 2.0, 1), 44100.0);
    page->loadSong(song);
    settle();
    EXPECT_EQ(services.lastStatus(), "PLAYER: tone  (0:02)");
    EXPECT_EQ(page->songName, "tone");
    EXPECT_NEAR(processor.practice().getPlayerView().length, 2.0f, 0.01f);
    EXPECT_TRUE(page->songPlayButton->isEnabled());

    processor.practice().postPlayerCommand(1);
    const auto out = render(1.5);
    ASSERT_TRUE(processor.practice().getPlayerView().playing);
    EXPECT_NEAR(frequencyOf(out, size_t(0.2 * rate), size_t(1.4 * rate)), 440.0, 1.0);
    EXPECT_NEAR(processor.practice().getPlayerView().position, 1.5f, 0.05f);

    page->loadSong(folder.getChildFile("missing.mp3"));
    settle();
    EXPECT_NE(services.lastStatus(), "PLAYER: tone  (0:02)");
    EXPECT_EQ(page->songName, "tone") << "a failed load keeps the song";
    EXPECT_NEAR(processor.practice().getPlayerView().length, 2.0f, 0.01f);
}

// The loop leaves as a 24-bit stereo WAV (a chosen .aif name is written as .wav), and a save
// that fails keeps the file that was there; it comes back as a stopped loop.
TEST_F(PracticePage, LoopsSaveAndLoadThroughRealFiles)
{
    folder.createDirectory();
    page->writeLoopFile(folder.getChildFile("nothing.wav"));
    EXPECT_EQ(services.lastStatus(), "Nothing to save yet: record a loop first");

    recordLoop(0.5);
    const auto loop = processor.practice().copyFinishedLoop();
    ASSERT_GT(loop.getNumSamples(), int(0.45 * rate));
    page->writeLoopFile(folder.getChildFile("take1.aif"));
    settle();
    EXPECT_EQ(services.lastStatus(), "Saved the loop: take1.wav");
    const auto saved = folder.getChildFile("take1.wav");
    const auto back = test::readWav(saved);
    ASSERT_EQ(back.getNumChannels(), 2);
    ASSERT_EQ(back.getNumSamples(), loop.getNumSamples());
    for (int i = 0; i < loop.getNumSamples(); i += 97)
        ASSERT_NEAR(back.getSample(1, i), juce::jlimit(-1.0f, 1.0f, loop.getSample(1, i)), 1e-6f);
    EXPECT_FALSE(folder.getChildFile("take1.aif").exists());

    // A disk that fills up mid-write: the old file stays as it was.
    const auto old = folder.getChildFile("old.wav");
    old.replaceWithText("the loop from yesterday");
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before {};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = 16 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        page->writeLoopFile(old);
        settle();
        setrlimit(RLIMIT_FSIZE, &before);
    }
    EXPECT_EQ(services.lastStatus(), "Couldn't write " + old.getFullPathName());
    EXPECT_EQ(old.loadFileAsString(), "the loop from yesterday");
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*").size(), 2) << "no temporary file is left";
    // Room for all but the last byte: the samples fit, the end of the file does not.
    {
        test::FileSizeLimit limit(rlim_t(saved.getSize() - 1));
        page->writeLoopFile(old);
        settle();
    }
    EXPECT_EQ(services.lastStatus(), "Couldn't write " + old.getFullPathName());
    EXPECT_EQ(old.loadFileAsString(), "the loop from yesterday");
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*").size(), 2) << "no temporary file is left";

    // Back in: the looper is cleared and takes the file as a stopped loop.
    processor.practice().postLooperCommand(4);
    render(0.02);
    page->loadLoopFile(saved);
    settle();
    EXPECT_EQ(services.lastStatus(), "Loop loaded: press PLAY");
    render(0.02);
    auto view = processor.practice().getLooperView();
    EXPECT_EQ(view.state, 4);
    EXPECT_EQ(view.lengthSamples, loop.getNumSamples());

    // A 44.1 kHz mono file into the 48 kHz looper: converted, with 2 ms fades at its ends.
    const auto mono = folder.getChildFile("mono.wav");
    test::writeWav(mono, sine(220.0, 44100.0, 1.0, 1, 0.8f), 44100.0);
    // No audio runs now: the import notices that no block takes its clear and clears the
    // looper itself; the test waits for the job's answer, not for a time.
    page->loadLoopFile(mono);
    settle();
    EXPECT_EQ(services.lastStatus(), "Loop loaded: press PLAY");
    render(0.02);
    view = processor.practice().getLooperView();
    EXPECT_EQ(view.lengthSamples, int(44100 * 48000.0 / 44100.0));
    processor.practice().postLooperCommand(2);
    render(0.02);
    const auto converted = processor.practice().copyFinishedLoop();
    ASSERT_EQ(converted.getNumSamples(), view.lengthSamples);
    EXPECT_EQ(converted.getSample(0, 0), 0.0f);
    EXPECT_EQ(converted.getSample(1, 0), 0.0f);
    EXPECT_GT(std::abs(converted.getSample(1, 96 + 100)), 0.01f) << "both channels hold the mono file";

    const struct
    {
        const char* name;
        juce::String content;
        const char* status;
    } refused[] = {
        { "noise.wav", "not audio at all", "Can't read noise.wav (WAV, AIFF, FLAC, MP3, OGG)" },
        { "tiny.wav", {}, "That file is too short for a loop" },
    };
    for (const auto& r : refused)
    {
        const auto file = folder.getChildFile(r.name);
        if (r.content.isNotEmpty())
            file.replaceWithText(r.content);
        else
            test::writeWav(file, sine(220.0, rate, 50.0 / rate, 2), rate);
        page->loadLoopFile(file);
        settle();
        EXPECT_EQ(services.lastStatus(), r.status);
        EXPECT_EQ(processor.practice().getLooperView().lengthSamples, view.lengthSamples) << "the loop in use stays";
    }
}

TEST_F(PracticePage, TempoEditsFromTapsAndSteps)
{
    const struct
    {
        std::vector<double> taps;
        double start, expected;
    } series[] = {
        { { 0, 500, 1000, 1500, 2000 }, 100.0, 120.0 },
        { { 0, 500, 1000, 1500, 2000, 2500 }, 100.0, 120.0 }, // the sixth drops the first
        { { 0, 150 }, 100.0, 300.0 },                         // 400 clamped
        { { 0, 2500 }, 100.0, 100.0 },                        // the gap starts a new series
        { { 0, 2500, 6000 }, 100.0, 100.0 },
        { { 0 }, 90.0, 90.0 }, // one tap changes nothing
    };
    double clock = 1.0e6;
    for (const auto& s : series)
    {
        processor.practice().setTempoBpm(s.start);
        clock += 10000.0;
        for (double t : s.taps)
            page->tapAt(clock + t);
        EXPECT_NEAR(processor.practice().getTempoBpm(), s.expected, 1e-9);
    }
    const std::pair<double, int> steps[][2] = { { { 299.6, 1 }, { 300.0, 0 } },
                                                { { 30.0, -1 }, { 30.0, 0 } },
                                                { { 120.5, 1 }, { 122.0, 0 } } };
    for (const auto& step : steps)
    {
        processor.practice().setTempoBpm(step[0].first);
        page->nudgeTempo(step[0].second);
        EXPECT_EQ(processor.practice().getTempoBpm(), step[1].first);
    }
    const auto before = page->stateSignature();
    processor.practice().setTempoBpm(140.0);
    EXPECT_NE(page->stateSignature(), before) << "the tempo is part of what the page shows";
}

// The loop goes to PARALLAX only from a finished take; the page's buttons follow the states.
// The looper's takes (four buffers of 60 s) are made while the page shows, on its worker: the
// first REC then only posts its command, so the recording starts with the next block instead of
// after tens of milliseconds of making and clearing them, which the take would lack.
TEST_F(PracticePage, TheFirstRecStartsAtOnceOnceThePageShows)
{
    page->setVisible(true);
    settle();
    const long before = test::countedAllocations.load();
    {
        const test::CountAllocations counting;
        page->recButton->onClick();
    }
    EXPECT_EQ(test::countedAllocations.load() - before, 0) << "buffers made on the REC press";
    render(double(block) / rate);
    EXPECT_EQ(processor.practice().getLooperView().state, 1) << "recording";
    EXPECT_EQ(processor.practice().getLooperView().lengthSamples, block) << "from the first block after the press";
}

TEST_F(PracticePage, LoopToParallaxAndTheButtonsFollowTheLooper)
{
    page->refreshFromState();
    EXPECT_EQ(page->recButton->getButtonText(), "REC");
    EXPECT_FALSE(page->loopPlayButton->isEnabled());
    EXPECT_FALSE(page->songPlayButton->isEnabled());
    page->sendLoopToParallax();
    EXPECT_EQ(services.lastStatus(), "Record a loop first");

    recordLoop(0.3);
    page->refreshFromState();
    EXPECT_EQ(page->recButton->getButtonText(), "OVERDUB");
    EXPECT_EQ(page->loopPlayButton->getButtonText(), "STOP");
    const int length = processor.practice().getLooperView().lengthSamples;

    processor.practice().postLooperCommand(1); // overdub: the take is being written
    render(0.02);
    page->refreshFromState();
    EXPECT_EQ(page->recButton->getButtonText(), "END DUB");
    page->sendLoopToParallax();
    EXPECT_EQ(services.lastStatus(), "End the overdub first");
    EXPECT_EQ(processor.practice().getPlayerView().length, 0.0f);

    processor.practice().postLooperCommand(1);
    render(0.02);
    page->sendLoopToParallax();
    EXPECT_EQ(page->songName, "ECLIPSE LOOP");
    EXPECT_NEAR(processor.practice().getPlayerView().length, float(length / rate), 1e-4f);
    EXPECT_TRUE(page->setLoopButton->isEnabled());
    EXPECT_EQ(page->setLoopButton->getButtonText(), "SET LOOP A");

    page->unloadSong();
    ASSERT_TRUE(test::pumpUntil([&] { return processor.practice().getPlayerView().length == 0.0f; }));
    EXPECT_TRUE(page->songName.isEmpty());
    EXPECT_FALSE(page->songPlayButton->isEnabled());
    EXPECT_EQ(ui::PracticePage::formatMinSec(754.0), "12:34");
    EXPECT_EQ(ui::PracticePage::formatMinSec(3.9), "0:03");
}

} // namespace
} // namespace virn
