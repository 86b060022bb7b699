// The practice tools measured on the processor's output at the block sizes and rates hosts use:
// a loop's length, its seam, its level, overdub and undo; a rig switched under a playing loop;
// the song player off its rate and at its speed extremes; the metronome's clicks on their
// samples at the tempo extremes and at its level.
#include <gtest/gtest.h>

#include "ProcessorProbe.h"
#include "ProcessorTestSupport.h"

#include "dsp/sources/PracticePlayer.h"
#include "processor/VirnProcessor.h"
#include "tests/support/WavFiles.h"

#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Plays `samples` of a tone (amplitude 0 = silence) in blocks and returns the left output.
struct Player
{
    VirnProcessor& p;
    int block;
    double rate;
    long long t = 0;

    std::vector<float> play(long long samples, double hz = 220.0, double amplitude = 0.0)
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (long long done = 0; done < samples; done += block)
        {
            for (int i = 0; i < block; ++i, ++t)
            {
                const float v = float(amplitude * std::sin(2.0 * pi * hz * double(t) / rate));
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            p.processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        }
        return out;
    }
};

std::vector<float> takeLeft(Looper& looper)
{
    return std::vector<float>(looper.take[0], looper.take[0] + looper.length);
}

float largestStep(const std::vector<float>& x, size_t from, size_t to)
{
    float most = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, x.size()); ++i)
        most = std::max(most, std::abs(x[i] - x[i - 1]));
    return most;
}

struct TempDir
{
    juce::File dir = juce::File::createTempFile("practice-sweep");
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
};

// Frequency of a steady tone from its upward zero crossings, interpolated between samples.
double toneHz(const std::vector<float>& x, size_t from, size_t to, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < std::min(to, x.size()); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    return crossings > 0 ? double(crossings) * rate / (last - first) : 0.0;
}
} // namespace

// A loop is as long as the blocks between the two REC presses, to the sample, at every block
// size and rate; it plays back what was recorded, repeating with no step at its seam larger
// than the tone makes; the looper level scales it; an overdub adds to it and undo takes it back.
TEST(PracticeSweepProcessor, LoopLengthSeamLevelOverdubAndUndoAtEveryBlockAndRate)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const int block : { 32, 97, 512, 2048 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, block " << block);
            auto p = test::makeDryPrepared(rate, block);
            auto& looper = test::probe(*p).looper();
            Player player { *p, block, rate };
            // The same rig without the looper: what the rig itself lets ring after the tone.
            auto twin = test::makeDryPrepared(rate, block);
            Player rigAlone { *twin, block, rate };
            constexpr double amplitude = 0.1, hz = 220.0;
            const long long blocks = (long long)std::ceil(0.4 * rate / block);
            // At 192 kHz in blocks of 32 the start-up fade may still be opening.
            player.play((long long)(0.1 * rate));
            rigAlone.play((long long)(0.1 * rate));
            p->practice().postLooperCommand(Looper::rec);
            const auto recorded = player.play(blocks * block, hz, amplitude);
            looper.command.store(Looper::rec);
            const auto back = player.play(3 * blocks * block);
            rigAlone.play(blocks * block, hz, amplitude);
            const auto ringing = rigAlone.play(3 * blocks * block);
            twin.reset();
            ASSERT_EQ(looper.state.load(), Looper::playing);
            const int length = looper.length;
            EXPECT_EQ(length, blocks * block);
            EXPECT_NEAR(looper.lengthOut.load(), double(length) / rate, 1e-6);
            const auto take = takeLeft(looper);

            // The take is what was heard; the fades at its ends are its only change.
            const int fade = std::min(length / 4, int(rate * 0.002));
            float takeError = 0.0f;
            for (int i = fade; i < length - fade; ++i)
                takeError = std::max(takeError, std::abs(take[size_t(i)] - recorded[size_t(i)]));
            EXPECT_LT(takeError, 1e-6f);

            // Played back over silence: the take, repeating from the closing block's first sample.
            float playError = 0.0f;
            for (size_t i = 0; i < back.size(); ++i)
                playError = std::max(playError, std::abs(back[i] - ringing[i] - take[i % size_t(length)]));
            EXPECT_LT(playError, 1e-5f);
            const float toneStep = float(2.0 * amplitude * std::sin(pi * hz / rate));
            EXPECT_LE(largestStep(back, size_t(length) - 8, size_t(length) + 8), toneStep * 1.01f) << "seam";
            EXPECT_LE(largestStep(back, 2 * size_t(length) - 8, 2 * size_t(length) + 8), toneStep * 1.01f);

            // The level: -6 dB after its glide.
            test::setPlain(*p, "lpLevel", -6.0f);
            player.play(blocks * block);
            const size_t at = size_t(looper.position);
            const auto quiet = player.play(length);
            float levelError = 0.0f;
            for (size_t i = 0; i < quiet.size(); ++i)
                levelError =
                    std::max(levelError,
                             std::abs(quiet[i] - take[(at + i) % size_t(length)] * float(std::pow(10.0, -6.0 / 20.0))));
            EXPECT_LT(levelError, 1e-5f);
            test::setPlain(*p, "lpLevel", 0.0f);

            // An overdub of one pass adds the live tone to the loop; undo then brings back the
            // loop without it, and again with it.
            looper.command.store(Looper::rec);
            player.play(length, 330.0, 0.05);
            looper.command.store(Looper::rec);
            player.play(block);
            ASSERT_EQ(looper.state.load(), Looper::playing);
            ASSERT_TRUE(looper.undoReady.load());
            const auto dubbed = takeLeft(looper);
            float added = 0.0f;
            for (int i = 0; i < length; ++i)
                added = std::max(added, std::abs(dubbed[size_t(i)] - take[size_t(i)]));
            EXPECT_NEAR(added, 0.05f, 0.002f);
            looper.command.store(Looper::undo);
            player.play(block);
            EXPECT_EQ(takeLeft(looper), take);
            looper.command.store(Looper::undo);
            player.play(block);
            EXPECT_EQ(takeLeft(looper), dubbed);
        }
}

// A rig loaded while the loop plays neither records the loop again nor moves its position: the
// take stays bit for bit and the position runs on by a block each block.
TEST(PracticeSweepProcessor, ARigSwitchUnderAPlayingLoopLeavesItAlone)
{
    constexpr double rate = 48000.0;
    for (const int block : { 97, 512 })
    {
        SCOPED_TRACE(block);
        auto p = test::makeDryPrepared(rate, block);
        auto& looper = test::probe(*p).looper();
        Player player { *p, block, rate };
        p->practice().postLooperCommand(Looper::rec);
        player.play(block * 200, 220.0, 0.1);
        looper.command.store(Looper::rec);
        player.play(block);
        const int length = looper.length;
        const auto take = takeLeft(looper);
        p->rigs().loadFactoryRig(0);
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < 400; ++b)
        {
            const int before = looper.position;
            buffer.clear();
            p->processBlock(buffer, midi);
            p->deliverAudioThreadUpdates();
            ASSERT_EQ(looper.state.load(), Looper::playing);
            ASSERT_EQ(looper.position, (before + block) % length) << "block " << b;
            if (b % 20 == 0)
                test::pumpMessages(1);
        }
        EXPECT_EQ(takeLeft(looper), take);
    }
}

// A song at 44.1 kHz in a 96 kHz processor keeps its pitch at 100 %, 50 % and 125 %, and its
// position runs at the speed; BACK TO START returns to 0.
TEST(PracticeSweepProcessor, ASongOffTheDeviceRateKeepsItsPitchAtTheSpeedExtremes)
{
    constexpr double rate = 96000.0, songRate = 44100.0, hz = 440.0;
    TempDir tmp;
    juce::AudioBuffer<float> song(2, int(songRate * 8));
    for (int i = 0; i < song.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            song.setSample(c, i, float(0.2 * std::sin(2.0 * pi * hz * i / songRate)));
    const auto file = tmp.dir.getChildFile("song.wav");
    test::writeWav(file, song, songRate);
    for (const float speed : { 100.0f, 50.0f, 125.0f })
    {
        SCOPED_TRACE(speed);
        auto p = test::makeDryPrepared(rate, 512);
        ASSERT_TRUE(p->practice().loadPracticeTrack(file).isEmpty());
        test::setPlain(*p, "ppSpeed", speed);
        test::setPlain(*p, "ppVol", 0.0f);
        auto& track = test::probe(*p).practicePlayer();
        Player player { *p, 512, rate };
        track.command.store(dsp::PracticePlayer::playPause);
        const auto out = player.play((long long)(rate * 2.0));
        EXPECT_NEAR(toneHz(out, size_t(rate * 0.5), out.size(), rate), hz, 0.5);
        EXPECT_NEAR(track.positionOut.load(), 2.0 * speed / 100.0, 0.03);
        float peak = 0.0f;
        for (size_t i = size_t(rate); i < out.size(); ++i)
            peak = std::max(peak, std::abs(out[i]));
        EXPECT_NEAR(peak, 0.2f, 0.03f);
        track.command.store(dsp::PracticePlayer::backToStart);
        player.play(512);
        EXPECT_LT(track.positionOut.load(), 512.0 * 1.25 / rate + 1e-4);
    }
}

// Free running or following a playing host at the tempo extremes, every click starts on its
// beat's sample (counted from the first), at every rate; the accented click peaks at half the
// metronome volume.
TEST(PracticeSweepProcessor, ClicksOnTheirSamplesAtTheTempoExtremesAndAtTheirLevel)
{
    struct HostHead final : juce::AudioPlayHead
    {
        PositionInfo info;
        juce::Optional<PositionInfo> getPosition() const override { return info; }
    };
    for (const bool host : { false, true })
        for (const double rate : { 44100.0, 96000.0, 192000.0 })
            for (const double bpm : { 30.0, 300.0 })
                for (const float volume : { -40.0f, 0.0f })
                {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, " << bpm << " BPM, " << volume << " dB"
                                                    << (host ? ", host playing" : ""));
                    const int block = host ? 2048 : 97;
                    auto p = test::makeDryPrepared(rate, block);
                    HostHead head;
                    if (host)
                        p->setPlayHead(&head); // the host's tempo, not the processor's 120
                    else
                        p->practice().setTempoBpm(bpm);
                    test::setPlain(*p, "mtVol", volume);
                    test::setPlain(*p, "mtOn", 1.0f);
                    const double beat = rate * 60.0 / bpm;
                    std::vector<float> out;
                    juce::AudioBuffer<float> buffer(2, block);
                    juce::MidiBuffer midi;
                    head.info.setBpm(bpm);
                    head.info.setIsPlaying(true);
                    for (long long at = 0; at < (long long)(beat * 9.5); at += block)
                    {
                        head.info.setPpqPosition(double(at) / beat);
                        head.info.setTimeInSamples(at);
                        buffer.clear();
                        p->processBlock(buffer, midi);
                        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
                    }
                    p->setPlayHead(nullptr);
                    // A click starts where the output leaves a stretch of near silence.
                    std::vector<long long> starts;
                    const float floor = float(std::pow(10.0, volume / 20.0)) * 1e-3f;
                    long long quiet = 0;
                    for (size_t i = 0; i < out.size(); ++i)
                    {
                        if (std::abs(out[i]) > floor && quiet > (long long)(beat / 4))
                            starts.push_back((long long)i);
                        quiet = std::abs(out[i]) > floor ? 0 : quiet + 1;
                    }
                    ASSERT_GE(starts.size(), 8u);
                    for (size_t k = 0; k < starts.size(); ++k)
                        EXPECT_NEAR(double(starts[k] - starts[0]), std::round(double(k + 1) * beat) - std::round(beat),
                                    1.0)
                            << "click " << k;
                    float peak = 0.0f;
                    for (long long i = starts[3]; i < starts[3] + (long long)(0.005 * rate); ++i)
                        peak = std::max(peak, std::abs(out[size_t(i)]));
                    float accent = 0.0f;
                    for (long long i = starts[4]; i < starts[4] + (long long)(0.005 * rate); ++i)
                        accent = std::max(accent, std::abs(out[size_t(i)]));
                    EXPECT_NEAR(std::max(peak, accent), 0.5f * std::pow(10.0f, volume / 20.0f),
                                0.5f * std::pow(10.0f, volume / 20.0f) * 0.05f);
                }
}
