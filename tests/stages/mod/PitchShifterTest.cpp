#include "stages/mod/PitchShifter.h"

#include "support/ModulationSignals.h"
#include "support/PitchMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using virn::dsp::PitchShifter;

std::unique_ptr<PitchShifter> shifter()
{
    auto p = std::make_unique<PitchShifter>();
    p->prepare(48000.0);
    return p;
}

void run(PitchShifter& p, std::vector<float>& x, int interval, float treadle, bool harmony)
{
    for (int s = 0; s < int(x.size()); s += 128)
        p.process(x.data() + s, std::min(128, int(x.size()) - s), interval, treadle, harmony);
}

TEST(PitchShifter, TheHeelIsUnity)
{
    auto p = shifter();
    const auto in = virn::test::sine(220.0, 48000.0, 9600);
    auto y = in;
    run(*p, y, 0, 0.0f, false);
    EXPECT_EQ(y, in);
}

// The pitch at the toe, measured on the output, for both engines.
TEST(PitchShifter, IntervalsAreMeasuredOnTheOutput)
{
    struct Case
    {
        int interval;
        float treadle;
        bool legacy;
        double semitones;
    };
    const Case cases[] = {
        { 0, 1.0f, false, 12.0 },  // +1 OCT, two heads
        { 0, 0.5f, false, 6.0 },   // half treadle
        { 4, 1.0f, false, 7.0 },   // +5TH
        { 2, 1.0f, false, -12.0 }, // -1 OCT, grain engine
        { 2, 1.0f, true, -12.0 },  // -1 OCT with the legacy flag: two heads
        { 6, 1.0f, false, -7.0 },  // -5TH
    };
    for (const auto& c : cases)
    {
        auto p = shifter();
        p->revision = c.legacy ? 1 : 0;
        auto x = virn::test::sine(220.0, 48000.0, 48000 * 2, 0.4f);
        run(*p, x, c.interval, c.treadle, false);
        const std::vector<float> tail(x.begin() + 48000, x.end());
        const double hz = 220.0 * std::exp2(c.semitones / 12.0);
        const double period = virn::test::periodOf(tail, int(48000.0 / hz * 0.9), int(48000.0 / hz * 1.1));
        EXPECT_NEAR(48000.0 / period, hz, 0.02 * hz) << c.interval << " " << c.treadle << " " << c.legacy;
    }
}

// The two-head engine in tune: each restart matches the other head where it reads now, so the
// shifted note sits on its interval within a few cents (it read up to 23 cents flat when a
// restart matched the other head's position of the sample before).
TEST(PitchShifter, TwoHeadIntervalsAreInTune)
{
    struct Case
    {
        int interval;
        int revision;
        double semitones, inputHz;
    };
    const Case cases[] = {
        { 0, 0, 12.0, 220.0 },  { 0, 0, 12.0, 330.0 }, // +1 OCT
        { 1, 0, 24.0, 220.0 },  { 1, 0, 24.0, 330.0 }, // +2 OCT
        { 2, 1, -12.0, 220.0 }, { 4, 0, 7.0, 220.0 },  // -1 OCT with the revision flag, +5TH
    };
    for (const auto& c : cases)
    {
        auto p = shifter();
        p->revision = c.revision;
        auto x = virn::test::sine(c.inputHz, 48000.0, 48000 * 2, 0.4f);
        run(*p, x, c.interval, 1.0f, false);
        const double want = c.inputHz * std::exp2(c.semitones / 12.0);
        const double got = virn::test::strongestFrequency(x, 48000, 24000, 0.98 * want, 1.02 * want, 48000.0);
        EXPECT_LT(std::abs(virn::test::cents(got, want)), 3.5)
            << "interval " << c.interval << " from " << c.inputHz << " Hz: " << got << " Hz";
    }
}

TEST(PitchShifter, DetuneAndIntervalTable)
{
    EXPECT_EQ(PitchShifter::intervalSemitones(3), -24.0f);
    EXPECT_EQ(PitchShifter::intervalSemitones(5), 5.0f);
    EXPECT_EQ(PitchShifter::intervalSemitones(9), 0.0f);
    // DETUNE below a treadle of 0.002 is unity.
    auto p = shifter();
    const auto in = virn::test::sine(220.0, 48000.0, 9600);
    auto y = in;
    run(*p, y, 7, 0.001f, false);
    EXPECT_EQ(y, in);
}

// MOMENTARY with a 10 ms rise: the ramp is full within about 10 ms of blocks; release falls.
TEST(PitchShifter, MomentaryRampsOverRiseAndFall)
{
    auto p = shifter();
    p->mode = 1;
    p->riseMs = 10.0f;
    p->fallMs = 100.0f;
    p->pressed = true;
    std::vector<float> x(128, 0.0f);
    for (int b = 0; b < 4; ++b)
        p->process(x.data(), 128, 0, 1.0f, false);
    EXPECT_EQ(p->treadleRamp, 1.0f); // 4 x 128 > 480 samples
    p->pressed = false;
    p->process(x.data(), 128, 0, 1.0f, false);
    EXPECT_NEAR(p->treadleRamp, 1.0f - 128.0f / 4800.0f, 1e-5f);
}

// HARMONY fully on at the toe: (dry + shifted) / 1.5; silence stays silent.
TEST(PitchShifter, HarmonyAddsTheDryNoteBack)
{
    auto p = shifter();
    std::vector<float> silent(9600, 0.0f);
    run(*p, silent, 0, 1.0f, true);
    EXPECT_EQ(virn::test::peakAbs(silent), 0.0f);
    auto q = shifter();
    auto x = virn::test::sine(220.0, 48000.0, 48000, 0.4f);
    run(*q, x, 0, 1.0f, true);
    const std::vector<float> tail(x.begin() + 24000, x.end());
    // The dry 220 Hz is present: the output repeats every 220 Hz period (shifted 440 fits it).
    const double period = virn::test::periodOf(tail, 180, 260);
    EXPECT_NEAR(48000.0 / period, 220.0, 4.0);
}

} // namespace
