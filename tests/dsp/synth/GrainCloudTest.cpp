#include "dsp/synth/GrainCloud.h"
#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/DavodoRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace virn::dsp;

namespace
{
constexpr double rate = 48000.0;

// A cloud with `recorded` samples of usable material and one grain setting at a time.
struct Cloud
{
    GrainCloud g;
    explicit Cloud(int64_t recorded = 48000)
    {
        g.prepare(rate);
        g.reset();
        g.writePos = recorded;
        g.markRange(0, recorded, true);
        g.playhead = double(recorded - 8);
        g.grainDetuneCents = 0.0f;
        g.grainLengthJitter = 0.0f;
        g.grainPositionSpreadMs = 0.0f;
        g.grainReverseChance = 0.0f;
        for (auto& w : g.weights)
            w = 0.0f;
    }
    const GrainCloud::Grain* spawn()
    {
        for (auto& gr : g.grains)
            gr.active = false;
        g.spawnGrain();
        for (const auto& gr : g.grains)
            if (gr.active)
                return &gr;
        return nullptr;
    }
    // The semitone shift of a spawned grain (its step, sign removed).
    double shift()
    {
        const auto* gr = spawn();
        return gr == nullptr ? -99.0 : 12.0 * std::log2(std::abs(double(gr->step)));
    }
};

TEST(GrainCloud, IntervalsFollowTheirWeightsAndTheNoteRange)
{
    Cloud c;
    c.g.note = 60;
    c.g.grainLengthMs = 50.0f;
    c.g.weights[0] = 1.0f;
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR(c.shift(), 0.0, 1e-9);

    // No weight at all: the played pitch, and no interval draw is made: detune, direction,
    // length, one position attempt and the pan are the five draws.
    c.g.weights[0] = 0.0f;
    uint32_t expected = c.g.rng;
    for (int i = 0; i < 5; ++i)
        xorshiftStep(expected);
    EXPECT_NEAR(c.shift(), 0.0, 1e-9);
    EXPECT_EQ(c.g.rng, expected);

    // Note 80 and a ceiling of 96: an octave up (92) may come, two octaves up (104) never.
    c.g.note = 80;
    c.g.grainNoteHigh = 96.0f;
    c.g.weights[1] = 1.0f;
    c.g.weights[2] = 5.0f;
    int up = 0;
    for (int i = 0; i < 200; ++i)
    {
        const double s = c.shift();
        EXPECT_NE(std::lround(s), 24);
        up += std::lround(s) == 12 ? 1 : 0;
    }
    EXPECT_EQ(up, 200);
}

TEST(GrainCloud, FifthsAndTwelfthsOnlyWhereTheHarmonyHasRoom)
{
    GrainCloud g;
    g.grainNoteLow = 40.0f;
    g.grainNoteHigh = 100.0f;
    struct Case
    {
        int note;
        uint32_t chord;
        int interval;
        bool allowed;
    };
    const uint32_t c = 1u << 0, e = 1u << 4, gs = 1u << 7, f = 1u << 5;
    const Case cases[] = {
        { 60, c | e | gs, 7, true },                       // C major: G belongs to it
        { 60, c | e | gs, 19, true },                      // the twelfth is the same pitch class
        { 60, c | e | f, 7, false },                       // C, E, F: no G
        { 60, c, 7, true },                                // a lone note: the fifth clashes with nothing
        { 60, 0, 7, false },                               // no accepted harmony yet
        { 60, 0, 12, true },                               // octaves always fit
        { 95, c, 7, false },                               // 102 lies above the range: only unison passes
        { 95, c, 0, true },           { -1, c, 7, false }, // nothing played to measure from
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.note << " +" << k.interval);
        g.note = k.note;
        g.chordMask = k.chord;
        EXPECT_EQ(g.intervalAllowed(k.interval), k.allowed);
    }
}

TEST(GrainCloud, GrainsFitBetweenTheOldestUsableAudioAndTheRecorder)
{
    // A forwards octave-up grain of 0.1 s needs 4,800 samples of head room; with 2,400 it is
    // shortened to 2,400 samples.
    {
        Cloud c(2404 + 1000);
        c.g.oldestUsable = 1000;
        c.g.playhead = 1000.0;
        c.g.note = 60;
        c.g.weights[1] = 1.0f;
        c.g.grainLengthMs = 100.0f;
        const auto* gr = c.spawn();
        ASSERT_NE(gr, nullptr);
        EXPECT_FLOAT_EQ(gr->step, 2.0f);
        EXPECT_EQ(gr->length, 2400);
        // It never overtakes the recorder, which moves on by one sample per grain sample.
        EXPECT_LE(gr->readPos + gr->step * gr->length, double(c.g.writePos - 4 + gr->length) + 1e-6);
    }
    // When the shortened grain would be below the minimum, it plays its full length forwards
    // at no more than the recording's pitch.
    {
        Cloud c(2404 + 1000);
        c.g.oldestUsable = 1000;
        c.g.playhead = 1000.0;
        c.g.note = 60;
        c.g.weights[1] = 1.0f;
        c.g.grainLengthMs = 100.0f;
        c.g.grainMinLengthMs = 60.0f;
        c.g.grainDetuneCents = 30.0f;
        for (int i = 0; i < 20; ++i)
        {
            const auto* gr = c.spawn();
            ASSERT_NE(gr, nullptr);
            EXPECT_GT(gr->step, 0.0f);
            EXPECT_LE(gr->step, 1.0f);
            EXPECT_EQ(gr->length, 4800);
        }
    }
    // A backwards grain starts at least ratio x L after the oldest usable sample.
    {
        Cloud c(48000);
        c.g.oldestUsable = 20000;
        c.g.playhead = 0.0; // asks for a start far too early
        c.g.grainReverseChance = 1.0f;
        c.g.weights[0] = 1.0f;
        c.g.grainLengthMs = 50.0f;
        const auto* gr = c.spawn();
        ASSERT_NE(gr, nullptr);
        EXPECT_LT(gr->step, 0.0f);
        EXPECT_GE(gr->readPos, 20000.0 + 2400.0 - 1e-6);
        EXPECT_GE(gr->origin, 20000);
    }
    // Before anything is recorded no grain starts, nor over unusable blocks.
    {
        Cloud empty(0);
        empty.g.weights[0] = 1.0f;
        EXPECT_EQ(empty.spawn(), nullptr);
        Cloud marked(48000);
        marked.g.weights[0] = 1.0f;
        marked.g.grainLengthMs = 50.0f;
        marked.g.markRange(0, 48000, false);
        EXPECT_EQ(marked.spawn(), nullptr);
    }
}

TEST(GrainCloud, PlaybackStopsAtTheLengthAndReleasesFast)
{
    Cloud c(48000);
    for (int i = 0; i < 48000; ++i)
        c.g.ring[(size_t)i] = 0.5f;
    c.g.playhead = 24000.0;
    c.g.grainStereoSpread = 0.0f; // centred
    c.g.weights[0] = 1.0f;
    c.g.grainLengthMs = 10.0f;
    c.g.grainMinLengthMs = 10.0f;
    ASSERT_NE(c.spawn(), nullptr);
    const int length = c.g.grains[0].length;
    EXPECT_EQ(length, 720); // the 15 ms floor of the minimum length
    float l = 0.0f, r = 0.0f, peak = 0.0f;
    int played = 0;
    while (c.g.grains[0].active && played < 10000)
    {
        c.g.play(l, r);
        peak = std::max(peak, l + r);
        ++played;
    }
    EXPECT_EQ(played, length);
    // A Hann-windowed constant: the centre reaches the material's level (equal-power pan).
    EXPECT_NEAR(peak, 0.5f * (std::cos(0.785398f) + std::sin(0.785398f)), 0.05f);

    // A releasing grain dies with the 8 ms release factor, long before its length.
    c.g.grainLengthMs = 1000.0f;
    ASSERT_NE(c.spawn(), nullptr);
    c.g.grains[0].releasing = true;
    played = 0;
    while (c.g.grains[0].active && played < 100000)
    {
        c.g.play(l, r);
        ++played;
    }
    EXPECT_NEAR(played, int(std::log(1e-4) * -0.008 * rate), 3);
}

// The grain control runs in the control tick; it is driven here through the tracker's notes.
struct Controlled
{
    std::unique_ptr<DavodoEngine> e = std::make_unique<DavodoEngine>();
    Controlled()
    {
        e->prepare(rate);
        e->loadPatch(3); // GRANULAR ENGINE TEST
    }
    void set(std::initializer_list<int> notes)
    {
        auto& t = e->tracker;
        std::fill(std::begin(t.active), std::end(t.active), false);
        for (int n : notes)
            t.active[n - GuitarNoteTracker::firstNote] = true;
        t.leadNote = notes.size() > 0 ? *notes.begin() : -1;
        t.sounding = notes.size() > 0;
    }
    // One control tick and the 8 recorded samples that follow it.
    void tick()
    {
        e->controlTick();
        for (int i = 0; i < 8; ++i)
            e->grains.record(0.1f);
    }
    void hold(std::initializer_list<int> notes, double ms)
    {
        set(notes);
        for (int k = 0; k < int(ms * 0.001 * rate / 8.0); ++k)
            tick();
    }
};

TEST(GrainCloud, AChordThatGrowsKeepsItsMaterialAChangeDiscardsIt)
{
    Controlled c;
    auto& g = c.e->grains;
    c.hold({ 64, 60 }, 500); // C and E, accepted after 40 ms
    EXPECT_EQ(c.e->acceptedChord, (1u << 0) | (1u << 4));
    const int64_t kept = g.oldestUsable;
    EXPECT_NEAR(double(kept), 0.04 * rate, 16.0);
    EXPECT_TRUE(g.rangeUsable(kept + int64_t(0.1 * rate), g.writePos - 1));

    c.hold({ 67, 64, 60 }, 200); // add G: the chord grows and keeps everything
    EXPECT_EQ(c.e->acceptedChord, (1u << 0) | (1u << 4) | (1u << 7));
    EXPECT_EQ(g.oldestUsable, kept);
    EXPECT_TRUE(g.rangeUsable(kept + int64_t(0.1 * rate), kept + int64_t(0.4 * rate)));

    // C and F: E and G are gone. While the change waits, new audio is unusable.
    for (auto& gr : g.grains)
        gr.active = false;
    g.grains[5].active = true;
    g.grains[5].releasing = false;
    g.grains[5].length = 1 << 20;
    g.grains[5].origin = g.writePos - 1000;
    c.set({ 65, 60 });
    c.tick();
    EXPECT_TRUE(g.marksBlocked);
    int ticks = 0;
    while (c.e->acceptedChord != ((1u << 0) | (1u << 5)) && ticks++ < 1000)
    {
        c.e->controlTick();
        if (c.e->acceptedChord == ((1u << 0) | (1u << 5)))
            break;
        for (int i = 0; i < 8; ++i)
            g.record(0.1f);
    }
    EXPECT_NEAR(ticks * 8.0 / rate, 0.04, 0.002);
    EXPECT_EQ(g.oldestUsable, g.writePos);
    EXPECT_TRUE(g.grains[5].releasing);
    // Right after the change nothing is usable yet.
    g.weights[0] = 1.0f;
    for (auto& gr : g.grains)
        gr.active = false;
    g.spawnGrain();
    for (const auto& gr : g.grains)
        EXPECT_FALSE(gr.active);
}

TEST(GrainCloud, TempoSpawnsAboutHalfTheSixteenthsAtChanceOneHalf)
{
    Controlled c;
    c.e->tempoBpm = 120.0f;
    auto& g = c.e->grains;
    // Plenty of usable material, and a long grain so that every started grain stays counted.
    g.writePos = 200000;
    g.markRange(0, g.writePos, true);
    c.e->patch.grainsPerOnset = 0.0f;
    c.e->patch.grainLengthMs = 2000.0f;
    c.e->patch.grainMinLengthMs = 2000.0f;
    c.e->patch.grainLengthJitter = 0.0f;
    c.e->patch.grainForgetMs = 0.0f;
    c.e->tracker.leadNote = 60;
    c.e->tracker.sounding = true;
    c.e->tracker.active[60 - GuitarNoteTracker::firstNote] = true;
    int started = 0;
    const int ticks = int(2.0 * rate / 8.0); // two seconds: 16 sixteenths
    for (int k = 0; k < ticks; ++k)
    {
        c.e->beatPhase += 8.0 * 120.0 / (60.0 * rate);
        c.e->controlTick();
        for (auto& gr : g.grains)
            if (gr.active)
            {
                ++started;
                gr.active = false;
            }
        g.writePos += 8;
        g.markRange(g.writePos - 8, g.writePos, true);
    }
    // 16 draws at chance 0.5, two grains each: 16 expected, and the fixed seed gives one count.
    EXPECT_GE(started, 8);
    EXPECT_LE(started, 24);
    EXPECT_EQ(started % 2, 0);

    // No lead note for longer than grainHoldMs: no spawn from any path.
    c.e->tracker.leadNote = -1;
    c.e->tracker.sounding = false;
    for (int k = 0; k < int(0.5 * rate / 8.0); ++k)
        c.e->controlTick();
    EXPECT_FALSE(g.spawnAllowed);
}

TEST(GrainCloud, WithoutALeadNoteTheGrainsFadeWithTheirRelease)
{
    for (const float releaseMs : { 1800.0f, 10.0f })
    {
        SCOPED_TRACE(releaseMs);
        auto e = std::make_unique<DavodoEngine>();
        e->prepare(rate);
        e->loadPatch(3); // GRANULAR ENGINE TEST
        e->patch.grainReleaseMs = releaseMs;
        e->grains.level = 1.0f;
        const double seconds = std::max(releaseMs, 50.0f) * 0.001; // the release has a 50 ms floor
        std::vector<float> in(size_t(seconds * rate), 0.0f), l(in.size()), r(in.size());
        e->process(in.data(), l.data(), r.data(), int(in.size()));
        EXPECT_NEAR(e->grains.level, std::exp(-1.0f), 0.01f);
    }
}

} // namespace
