// Transpose, VOICELAB and the practice tools through the whole processor: the audio path
// allocates nothing with every one of them running, a practice track arrives through a real
// file, and the looper never records the metronome.
#include <gtest/gtest.h>

#include "ProcessorProbe.h"
#include "ProcessorTestSupport.h"

#include "dsp/sources/PracticePlayer.h"
#include "processor/VirnProcessor.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/WavFiles.h"

#include <cmath>

using namespace virn;

namespace
{
constexpr int block = 128;
constexpr double rate = 48000.0;

std::unique_ptr<VirnProcessor> prepared() { return test::makeDryPrepared(rate, block); }

// Plays `seconds` of a quiet guitar-like tone (or silence) and returns the left output.
std::vector<float> play(VirnProcessor& p, double seconds, bool silent = false, bool count = false,
                        long* allocations = nullptr)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    static long long t = 0;
    for (size_t done = 0; done < size_t(seconds * rate); done += block)
    {
        for (int i = 0; i < block; ++i, ++t)
        {
            const float v = silent ? 0.0f : float(0.1 * std::sin(2.0 * M_PI * 196.0 * double(t) / rate));
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        const long before = test::countedAllocations.load();
        {
            std::optional<test::CountAllocations> counting;
            if (count)
                counting.emplace();
            p.processBlock(buffer, midi);
        }
        if (allocations != nullptr)
            *allocations += test::countedAllocations.load() - before;
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    return out;
}

struct TempDir
{
    juce::File dir = juce::File::createTempFile("practice-processor");
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
};
} // namespace

TEST(PracticeToolsProcessor, EverythingRunningAllocatesNothing)
{
    auto p = prepared();
    TempDir tmp;
    juce::AudioBuffer<float> song(2, 44100 * 3);
    for (int i = 0; i < song.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            song.setSample(c, i, float(0.2 * std::sin(2.0 * M_PI * 330.0 * i / 44100.0)));
    const auto file = tmp.dir.getChildFile("song.wav");
    test::writeWav(file, song, 44100.0);
    ASSERT_TRUE(p->practice().loadPracticeTrack(file).isEmpty());
    EXPECT_TRUE(p->practice().loadPracticeTrack(tmp.dir.getChildFile("missing.wav")).isNotEmpty());
    auto& player = test::probe(*p).practicePlayer();
    EXPECT_NEAR(player.lengthSeconds.load(), 3.0f + float(dsp::kTrackTail) / 48000.0f, 1e-4f)
        << "the failed load kept the track";

    for (const auto& [id, value] : { std::pair<const char*, float> { "transpose", -12.0f },
                                     { "vlOn", 1.0f },
                                     { "mtOn", 1.0f },
                                     { "mtGroove", 4.0f },
                                     { "mtSub", 3.0f },
                                     { "ppSpeed", 80.0f } })
        test::setPlain(*p, id, value);
    player.command.store(dsp::PracticePlayer::playPause);
    auto& looper = test::probe(*p).looper();
    EXPECT_EQ(looper.capacity.load(), 0) << "an unused looper holds no take buffers";
    p->practice().postLooperCommand(Looper::rec); // the page's road: the buffers are made here

    long allocations = 0;
    play(*p, 1.0, false, true, &allocations);
    looper.command.store(Looper::rec); // close the take: it plays
    play(*p, 0.5, false, true, &allocations);
    player.command.store(dsp::PracticePlayer::abLoop);
    play(*p, 0.5, false, true, &allocations);
    player.command.store(dsp::PracticePlayer::abLoop); // a loop jump at 80 %
    test::setPlain(*p, "transpose", 7.0f);
    looper.command.store(Looper::rec); // overdub
    const auto out = play(*p, 1.0, false, true, &allocations);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(looper.state.load(), Looper::overdubbing);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

// The metronome comes after the looper: a take recorded while it clicks holds no click.
TEST(PracticeToolsProcessor, LooperNeverRecordsTheMetronome)
{
    auto p = prepared();
    test::setPlain(*p, "mtOn", 1.0f);
    test::setPlain(*p, "mtVol", 0.0f);
    auto& looper = test::probe(*p).looper();
    p->practice().postLooperCommand(Looper::rec);
    const auto heard = play(*p, 1.0, true);
    looper.command.store(Looper::rec);
    play(*p, 0.01, true);
    float loudestHeard = 0.0f;
    for (float v : heard)
        loudestHeard = std::max(loudestHeard, std::abs(v));
    EXPECT_GT(loudestHeard, 0.1f) << "the click is heard";
    float loudestTake = 0.0f;
    for (int i = 0; i < looper.length; ++i)
        loudestTake = std::max(loudestTake, std::abs(looper.take[0][i]));
    EXPECT_EQ(loudestTake, 0.0f);
    EXPECT_GE(test::probe(*p).metronome().beatOut.load(), 0);
}

// The A-B loop's jump back to A is crossfaded from the song going on past B: the continuing
// side must start with the sample after the last one played. A 3 kHz tone shows any skipped
// sample as a step larger than any the tone itself makes (2 x amplitude x sin(pi f / rate)),
// at 100 % (read sample by sample) and through the vocoders at practice speeds, at host block
// sizes that put the jumps anywhere in a block.
TEST(PracticeToolsProcessor, ABLoopJumpSkipsNoSampleOfTheSong)
{
    TempDir tmp;
    constexpr double f = 3000.0, amplitude = 0.3;
    juce::AudioBuffer<float> song(2, int(rate * 4));
    for (int i = 0; i < song.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            song.setSample(c, i, float(amplitude * std::sin(2.0 * M_PI * f * i / rate)));
    const auto file = tmp.dir.getChildFile("tone.wav");
    test::writeWav(file, song, rate);
    const double ownStep = 2.0 * amplitude * std::sin(M_PI * f / rate);

    for (const auto& [speed, hostBlock] :
         { std::pair { 100.0f, 480 }, { 100.0f, 501 }, { 60.0f, 494 }, { 75.0f, 480 }, { 75.0f, 501 }, { 50.0f, 512 } })
    {
        auto p = std::make_unique<VirnProcessor>(false);
        for (const char* id : { "ampOn", "gateOn", "cabOn" })
            p->parameters.getRawParameterValue(id)->store(0.0f);
        test::neutraliseRigTrims(*p);
        p->setPlayConfigDetails(2, 2, rate, hostBlock);
        p->prepareToPlay(rate, hostBlock);
        test::playUntilOpen(*p, hostBlock);
        test::setPlain(*p, "ppSpeed", speed);
        test::setPlain(*p, "ppVol", 0.0f);
        ASSERT_TRUE(p->practice().loadPracticeTrack(file).isEmpty());

        juce::AudioBuffer<float> buffer(2, hostBlock);
        juce::MidiBuffer midi;
        std::vector<float> out;
        const auto run = [&](double seconds, bool keep) {
            for (int done = 0; done < int(seconds * rate); done += hostBlock)
            {
                buffer.clear();
                p->processBlock(buffer, midi);
                if (keep)
                    out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + hostBlock);
            }
        };
        p->practice().postPlayerCommand(dsp::PracticePlayer::playPause);
        run(0.5, false);
        p->practice().postPlayerCommand(dsp::PracticePlayer::abLoop);
        run(0.6, false);
        p->practice().postPlayerCommand(dsp::PracticePlayer::abLoop);
        run(0.05, false);
        const auto view = p->practice().getPlayerView();
        ASSERT_GT(view.loopB, view.loopA + 0.25f) << speed;

        int jumps = 0;
        float last = view.position;
        for (int k = 0; k < 40; ++k)
        {
            run(0.1, true);
            const float now = p->practice().getPlayerView().position;
            jumps += now < last ? 1 : 0;
            last = now;
        }
        EXPECT_GE(jumps, 4) << speed;
        double largest = 0.0;
        size_t at = 0;
        for (size_t i = 1; i < out.size(); ++i)
            if (std::abs(out[i] - out[i - 1]) > largest)
            {
                largest = std::abs(out[i] - out[i - 1]);
                at = i;
            }
        EXPECT_LE(largest, ownStep * 1.01) << speed << " % at block " << hostBlock << ": a step of " << largest
                                           << " at " << double(at) / rate << " s, the tone's own at most " << ownStep;
    }
}

// A song that plays to its end stops there: what follows is silence, not its opening. The
// song here opens with a loud tone and ends in silence, so anything heard after the tone has
// gone is the player starting over, at 100 % and through the vocoders.
TEST(PracticeToolsProcessor, ASongThatPlaysToItsEndFallsSilent)
{
    TempDir tmp;
    juce::AudioBuffer<float> song(2, int(rate));
    song.clear();
    for (int i = 0; i < int(0.3 * rate); ++i)
        for (int c = 0; c < 2; ++c)
            song.setSample(c, i, float(0.5 * std::sin(2.0 * M_PI * 441.0 * i / rate)));
    const auto file = tmp.dir.getChildFile("opening.wav");
    test::writeWav(file, song, rate);

    for (float speed : { 100.0f, 60.0f })
    {
        auto p = prepared();
        test::setPlain(*p, "ppSpeed", speed);
        test::setPlain(*p, "ppVol", 0.0f);
        ASSERT_TRUE(p->practice().loadPracticeTrack(file).isEmpty());
        p->practice().postPlayerCommand(dsp::PracticePlayer::playPause);
        const auto out = play(*p, 1.0 / (speed / 100.0) + 0.5, true);
        EXPECT_FALSE(p->practice().getPlayerView().playing) << speed;
        float loudest = 0.0f;
        size_t at = 0;
        for (size_t i = size_t((0.3 / (speed / 100.0) + 0.1) * rate); i < out.size(); ++i)
            if (std::abs(out[i]) > loudest)
            {
                loudest = std::abs(out[i]);
                at = i;
            }
        EXPECT_LT(loudest, 1e-4f) << speed << " %: " << loudest << " at " << double(at) / rate << " s";
    }
}
