/*
 * The two gate modes, classic and track, are run on repeatable noise and decaying notes, and their
 * gains and learned floors are inspected directly. The last argument of process and currentGain
 * chooses the mode: false for classic, true for track. Each gate is prepared with the sample rate
 * first, and process overwrites its buffer while its state carries over from call to call, which
 * several tests rely on by feeding a signal in stages.
 */
#include "dsp/InputGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using virn::dsp::InputGate;

namespace
{
constexpr double rate = 48000.0;

// The fixed seed repeats the same noise on each run. The noise continues under the note, a 220 Hz
// sine that starts at phase zero and falls to 1/e in 0.4 s.
std::vector<float> noiseThenPluck(int quietSamples, float noiseAmp, int noteSamples, float noteAmp)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x;
    for (int i = 0; i < quietSamples; ++i)
        x.push_back(noiseAmp * u(rng));
    for (int i = 0; i < noteSamples; ++i)
    {
        const double env = std::exp(-i / (0.4 * rate));
        x.push_back(static_cast<float>(noteAmp * env * std::sin(2.0 * 3.14159265358979 * 220.0 * i / rate))
                    + noiseAmp * u(rng));
    }
    return x;
}
} // namespace

TEST(InputGate, PrepareLeavesClassicOpenAndTrackClosedWithRateDependentSpans)
{
    InputGate g;
    g.prepare(rate);
    EXPECT_EQ(g.currentGain(false), 1.0f);
    EXPECT_EQ(g.currentGain(true), 0.0f);
    // At 48 kHz these are 3 ms, 0.25 ms and 0.5 ms. At 384 kHz 3 ms would be 1152 samples, so the
    // history stops at its limit of 1024.
    EXPECT_EQ(g.track.historyLength, 144);
    EXPECT_EQ(g.track.shortSpan, 12);
    EXPECT_EQ(g.track.longSpan, 24);
    g.prepare(384000.0);
    EXPECT_EQ(g.track.historyLength, 1024);
}

TEST(InputGate, ClassicOpenLevelFloatsAboveTheLearnedFloor)
{
    struct Case
    {
        float floor, reference, expected;
    };
    const Case cases[] = {
        { -200.0f, -200.0f, -70.0f }, // unknown floor: the threshold itself
        { -80.0f, -200.0f, -70.0f },  // floor + 9 below the threshold
        { -55.0f, -200.0f, -58.0f },  // capped at thr + 12 until the reference confirms the floor
        { -55.0f, -55.0f, -46.0f },   // confirmed: up to thr + 24
        { -40.0f, -40.0f, -46.0f },
    };
    for (const auto& c : cases)
    {
        InputGate g;
        g.prepare(rate);
        // Setting the tracker by hand skips the learning time. With the threshold at -70, a floor
        // of -55 asks for -46 and is held at -58 until confirmed; a floor of -40 asks for -31 and
        // is held at -46.
        g.classic.tracker.floor = c.floor;
        g.classic.tracker.reference = c.reference;
        EXPECT_FLOAT_EQ(g.classic.openLevelDb(-70.0f), c.expected) << c.floor << " / " << c.reference;
    }
}

TEST(InputGate, ClassicPassesANoteAndClosesOnTheNoiseAfterIt)
{
    InputGate g;
    g.prepare(rate);
    auto x = noiseThenPluck(0, 0.0f, static_cast<int>(0.2 * rate), 0.3f);
    x.resize(x.size() + static_cast<size_t>(0.5 * rate), 0.0f);
    g.process(x.data(), static_cast<int>(x.size()), -60.0f, false);
    EXPECT_LT(g.classic.gain, 0.01f) << "closing half a second after the note stops";
    // The sine stands at -0.5 here, so -0.15 is expected. The note's own decay already brings it
    // to about -0.142, which uses most of the 0.01 tolerance and leaves little room for gain loss.
    EXPECT_NEAR(x[1000], 0.3 * std::sin(2.0 * 3.14159265358979 * 220.0 * 1000 / rate), 0.01) << "note passes";
}

TEST(InputGate, TrackRejectsASingleSampleClickAndOpensOnAPick)
{
    InputGate g;
    g.prepare(rate);
    std::vector<float> click(4800, 0.0f);
    click[1000] = 0.5f;
    g.process(click.data(), static_cast<int>(click.size()), -70.0f, true);
    EXPECT_LT(g.track.gain, 0.01f) << "no energy after the click: candidate re-armed";
    EXPECT_FALSE(g.track.attackHold);

    auto pick = noiseThenPluck(0, 0.0f, 480, 0.3f);
    // The same gate goes on from the rejected click, so the click must not have left it unable to
    // open. Only 48 of the 480 samples are fed.
    g.process(pick.data(), 48, -70.0f, true); // 1 ms into the note
    EXPECT_GT(g.track.gain, 0.5f) << "a confirmed pick opens within a millisecond";
}

TEST(InputGate, TrackFollowsTheSixtyFourSampleGridWhateverTheCallSizes)
{
    const auto input = noiseThenPluck(static_cast<int>(0.3 * rate), 0.001f, static_cast<int>(0.6 * rate), 0.3f);
    InputGate whole, pieces;
    whole.prepare(rate);
    pieces.prepare(rate);
    auto a = input, b = input;
    whole.process(a.data(), static_cast<int>(a.size()), -70.0f, true);
    size_t pos = 0;
    for (int step = 0; pos < b.size(); ++step)
    {
        // The lengths run 1, 38, 75, 11 and so on, and take each value from 1 to 101 once in 101
        // steps, so calls end at many places within the 64-sample grid. The minimum trims the last
        // piece.
        const int len = std::min<int>(1 + (step * 37) % 101, static_cast<int>(b.size() - pos));
        pieces.process(b.data() + pos, len, -70.0f, true);
        pos += static_cast<size_t>(len);
    }
    // Equality is exact: the grid has to be counted along the stream, not from the start of each
    // call.
    EXPECT_EQ(a, b);
    EXPECT_EQ(pieces.track.sampleCounter, static_cast<int64_t>(input.size()));
}

TEST(InputGate, ChainResetKeepsTrackFloorsAndReopensClassic)
{
    InputGate g;
    g.prepare(rate);
    auto noise = noiseThenPluck(static_cast<int>(2.5 * rate), 0.001f, 0, 0.0f);
    g.process(noise.data(), static_cast<int>(noise.size()), -70.0f, true);
    g.process(noise.data(), static_cast<int>(noise.size()), -70.0f, false);
    // The floor must really have been learned, or finding it unchanged after the reset would mean
    // nothing.
    ASSERT_GT(g.track.rawTracker.floor, -150.0f);
    const float learned = g.track.rawTracker.floor;
    // Both gains are moved away from their reset values so that the reset becomes visible.
    g.classic.gain = 0.0f;
    g.track.gain = 0.7f;
    g.resetChain(rate);
    EXPECT_EQ(g.classic.gain, 1.0f);
    EXPECT_EQ(g.classic.tracker.floor, -200.0f);
    EXPECT_EQ(g.track.gain, 0.0f);
    EXPECT_EQ(g.track.rawTracker.floor, learned);
    EXPECT_EQ(g.track.sampleCounter, 0);
}

TEST(InputGate, TrackChokesFastOnAPalmMute)
{
    InputGate g;
    g.prepare(rate);
    auto note = noiseThenPluck(static_cast<int>(0.1 * rate), 0.0f, static_cast<int>(0.3 * rate), 0.3f);
    g.process(note.data(), static_cast<int>(note.size()), -70.0f, true);
    // The choke can only be judged on a gate that the note has opened.
    ASSERT_GT(g.track.gain, 0.9f);
    // The strings stop dead: once the raw level has fallen below a sixteenth of its recent
    // peak (about 20 ms) the choke closes with the 6 ms release.
    std::vector<float> muted(static_cast<size_t>(0.06 * rate), 0.0f);
    g.process(muted.data(), static_cast<int>(muted.size()), -70.0f, true);
    EXPECT_LT(g.track.gain, 0.02f) << "6 ms release, not the 200-300 ms of a ringing note";
    EXPECT_TRUE(g.track.closing);
    EXPECT_EQ(g.track.closingTarget, 0.0f);
}
