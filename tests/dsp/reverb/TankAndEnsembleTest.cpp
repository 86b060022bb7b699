/*
 * Tests the reverb's feedback tank, the pitch-shifting line used inside it and the multi-voice
 * ensemble, one sample at a time. Tank and ensemble are prepared with the sample rate and then
 * configured from a settings record, which may be repeated on a live object; the shift line is set
 * up by hand through its fields. Silent input must give exact zeros, while driven input is judged
 * by bounds, pitch or energy.
 */
#include "dsp/reverb/ReverbTank.h"
#include "dsp/reverb/SectionDefaults.h"
#include "dsp/reverb/SectionEnsemble.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace virn::dsp;
constexpr double rate = 48000.0;
} // namespace

TEST(ReverbTank, FreshTankTurnsZerosIntoExactZeros)
{
    ReverbTank tank;
    tank.prepare(rate);
    tank.configure(SectionDefaults::shimmerTank());
    for (int i = 0; i < 20000; ++i)
    {
        // Starting from 1 shows that the tank writes both outputs itself; left untouched, they
        // would fail the comparison with zero.
        float l = 1, r = 1;
        tank.process(0.0f, &l, &r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
}

TEST(ReverbTank, GuardSilencesARunawayAndStartsAgainFromEmptyRings)
{
    ReverbTank tank;
    tank.prepare(rate);
    TankSettings s = SectionDefaults::shimmerTank();
    s.lowBoostDb = 0.0f;
    tank.configure(s);
    bool guarded = false;
    // The first 4000 samples drive the tank at 400 times full scale; the other 44000 feed zeros,
    // so the limits are also checked while it recovers and decays.
    for (int i = 0; i < 48000; ++i)
    {
        float l = 0, r = 0;
        tank.process(i < 4000 ? 400.0f * float(std::sin(0.1 * i)) : 0.0f, &l, &r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        // mid is (l + r) / 2 with no boost; it never leaves +-8
        ASSERT_LE(std::fabs(0.5f * (l + r)), 8.0f);
        // Exact zeros on both sides while the input is still running mark the guard at work. The
        // first 600 samples are left out, since a tank that has not yet sounded could be silent
        // there too.
        guarded = guarded || (l == 0.0f && r == 0.0f && i < 4000 && i > 600);
    }
    EXPECT_TRUE(guarded);
}

TEST(ReverbTank, WidthZeroIsMonoAndLineCountsTruncateAndClamp)
{
    ReverbTank tank;
    tank.prepare(rate);
    TankSettings s = SectionDefaults::styleSixTank();
    s.width = 0.0f;
    tank.configure(s);
    EXPECT_EQ(tank.activeLines(), 10);
    for (int i = 0; i < 4000; ++i)
    {
        float l = 0, r = 0;
        tank.process(i == 10 ? 1.0f : 0.0f, &l, &r);
        ASSERT_EQ(l, r);
    }
    // The fraction is dropped before the limits 1 to 12 apply: 0.5 becomes 0 and is raised to 1,
    // 12.7 becomes 12, and 40 is cut to 12. The same tank is configured again each time.
    for (auto [count, lines] : { std::pair { 0.5f, 1 }, { 1.9f, 1 }, { 2.0f, 2 }, { 12.7f, 12 }, { 40.0f, 12 } })
    {
        s.lineCount = count;
        tank.configure(s);
        EXPECT_EQ(tank.activeLines(), lines) << count;
    }
    EXPECT_FLOAT_EQ(SectionDefaults::shimmerTank().octaveGain, 0.33f);
    EXPECT_FLOAT_EQ(SectionDefaults::shimmerTank().twelfthGain, 0.0f);
    EXPECT_FLOAT_EQ(SectionDefaults::styleSixTank().octaveGain, 0.25f);
}

TEST(ReverbTank, ShiftLinesGetTheirRatiosGrainsAndSearchRange)
{
    ReverbTank tank;
    tank.prepare(rate);
    TankSettings s;
    s.alignSearchMs = 2.0f;
    s.shiftMode = 2.0f;
    s.twelfthGain = 0.0f;
    tank.configure(s);
    // The range is in samples: 2 ms x 48 samples per ms = 96. The twelfth line, whose gain is 0
    // here, has range 0 but still gets its ratio.
    EXPECT_EQ(tank.octaveShift().searchRange, 96);
    EXPECT_EQ(tank.twelfthShift().searchRange, 0);
    EXPECT_FLOAT_EQ(tank.twelfthShift().ratio, 2.9966f);
    EXPECT_TRUE(tank.octaveShift().alignedGrains);
    EXPECT_EQ(tank.octaveShift().ring.ring.size(), 32768u);
    EXPECT_EQ(tank.line(0, 0).ring.ring.size(), 32768u);
    EXPECT_EQ(tank.line(1, 11).nested[3].ring.ring.size(), 4096u);
}

// A feedback shift line at ratio 2 turns a steady tone into its octave (zero crossings counted).
TEST(ShiftLine, ReadsTheOctaveOfATone)
{
    ShiftLine line;
    // The ring has to be allocated before the first process call. A grain of 2400 samples lasts 50
    // ms at 48 kHz.
    line.ring.allocate(32768);
    line.grainSamples = 2400.0f;
    line.ratio = 2.0f;
    line.sineWindows = true;
    int crossings = 0;
    float last = 0.0f;
    const int n = 48000;
    for (int i = 0; i < n; ++i)
    {
        const float y = line.process(float(std::sin(2.0 * 3.14159265358979 * 200.0 * i / rate)));
        // Skips the first two grains (4800 samples), then counts each change of sign once; an
        // exact zero counts as positive.
        if (i > 4800 && ((last < 0.0f) != (y < 0.0f)))
            ++crossings;
        last = y;
    }
    // A cycle has two crossings. Over the 43200 counted samples, 0.9 s, 400 Hz gives 720
    // crossings, and the 20 Hz tolerance allows 36 more or fewer.
    const double hz = crossings / 2.0 / ((n - 4800) / rate);
    EXPECT_NEAR(hz, 400.0, 20.0);
}

TEST(SectionEnsemble, RoundsVoiceCountsToEvenNumbersAndSeedsEachVoice)
{
    SectionEnsemble e;
    e.prepare(rate);
    // Odd counts go up to the next even number, and the result stays within 2 to 16: 7 gives 8, 0
    // gives 2 and 40 gives 16.
    for (auto [voices, count] : { std::pair { 6.0f, 6 }, { 7.0f, 8 }, { 1.0f, 2 }, { 40.0f, 16 }, { 0.0f, 2 } })
    {
        EnsembleSettings s;
        s.voices = voices;
        e.configure(s);
        EXPECT_EQ(e.voiceCount(), count) << voices;
    }
    EXPECT_EQ(e.voice(0).noiseSeed, 3911700066u);
    // The sum wraps modulo 2^32, to 1788458156, before the exclusive or. Voice 0 follows the same
    // formula without the added step: 3428989683 ^ 625341585 = 3911700066.
    EXPECT_EQ(e.voice(1).noiseSeed, ((3428989683u + 2654435769u) ^ 625341585u));
    // The last configuration left two voices active, yet all 16 must hold valid values, so that a
    // later rise in the count finds them ready.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_GE(e.voice(i).spread, 0.0f);
        EXPECT_LT(e.voice(i).spread, 1.0f);
        EXPECT_GE(e.voice(i).rateFactor, 0.9f);
        EXPECT_LT(e.voice(i).rateFactor, 1.12f);
    }
    EXPECT_EQ(SectionDefaults::shimmerEnsemble().bandCount, 0.0f);
}

TEST(SectionEnsemble, SilenceGivesZerosAndSignalReachesEveryVoice)
{
    SectionEnsemble e;
    e.prepare(rate);
    e.configure(SectionDefaults::shimmerEnsemble());
    // Sized for the largest voice count, 16, as process writes one sample per voice.
    float out[16];
    for (int i = 0; i < 4800; ++i)
    {
        e.process(0.0f, out);
        for (int v = 0; v < e.voiceCount(); ++v)
            ASSERT_EQ(out[v], 0.0f);
    }
    EXPECT_EQ(e.currentSwellGain(), 0.0f);
    double energy[16] {};
    for (int i = 0; i < 48000; ++i)
    {
        e.process(0.3f * float(std::sin(0.06 * i)), out);
        for (int v = 0; v < e.voiceCount(); ++v)
        {
            ASSERT_TRUE(std::isfinite(out[v]));
            // Summed over 48000 samples, the limit of 1.0 below equals an RMS of about 0.0046 per
            // voice, far under the input's 0.21: it detects a dead voice and does not measure
            // level.
            energy[v] += double(out[v]) * out[v];
        }
    }
    for (int v = 0; v < e.voiceCount(); ++v)
        EXPECT_GT(energy[v], 1.0) << v;
}
