#include "stages/mod/PitchShifter.h"

#include "support/ModulationSignals.h"
#include "support/PitchMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The grain engine in tune: its splices jump by the true period multiple, not by one rounded to
// the detector's step nor cut short at the search bound (DIVE of the open high E sat 59 cents
// flat at 48 kHz, DIVE of 311 Hz 66 cents at 44.1 kHz).
TEST(PitchShifter, GrainIntervalsAreInTune)
{
    struct Case
    {
        double rate, hz;
        int interval;
        double semitones;
    };
    const Case cases[] = {
        { 48000.0, 329.63, 3, -24.0 }, { 48000.0, 233.08, 3, -24.0 }, { 48000.0, 329.63, 2, -12.0 },
        { 48000.0, 277.18, 6, -7.0 },  { 44100.0, 311.13, 3, -24.0 }, { 96000.0, 110.0, 3, -24.0 },
    };
    for (const auto& c : cases)
    {
        auto p = std::make_unique<PitchShifter>();
        p->prepare(c.rate);
        const int n = int(c.rate);
        auto x = virn::test::sine(c.hz, c.rate, n, 0.4f);
        run(*p, x, c.interval, 1.0f, false);
        const double want = c.hz * std::exp2(c.semitones / 12.0);
        const double got =
            virn::test::strongestFrequency(x, size_t(n / 2), size_t(n / 2), 0.95 * want, 1.05 * want, c.rate);
        EXPECT_LT(std::abs(virn::test::cents(got, want)), 4.0)
            << c.rate << " Hz rate, " << c.hz << " Hz, interval " << c.interval << ": " << got << " Hz";
    }
}

// The low strings at high device rates: the pitch detector finds their period (it looked for
// periods of at most 684 samples, 7 ms at 96 kHz), so the two heads get windows long enough to
// shift them (+1 OCT of 82.4 Hz at 96 kHz kept the played note at 0.28 and the octave at 0.06).
TEST(PitchShifter, LowStringsShiftAtEveryRate)
{
    struct Case
    {
        double rate, hz;
        int interval;
        double semitones;
    };
    const Case cases[] = {
        { 96000.0, 82.4, 0, 12.0 },    { 96000.0, 110.0, 4, 7.0 }, { 192000.0, 196.0, 0, 12.0 },
        { 192000.0, 110.0, 2, -12.0 }, { 88200.0, 82.4, 1, 24.0 }, { 44100.0, 82.4, 0, 12.0 },
    };
    for (const auto& c : cases)
    {
        auto p = std::make_unique<PitchShifter>();
        p->prepare(c.rate);
        const int n = int(c.rate);
        auto x = virn::test::sine(c.hz, c.rate, 2 * n, 0.4f);
        run(*p, x, c.interval, 1.0f, false);
        const double want = c.hz * std::exp2(c.semitones / 12.0);
        const double got = virn::test::strongestFrequency(x, size_t(n), size_t(n), 0.97 * want, 1.03 * want, c.rate);
        const double shifted = virn::test::windowedDftMagnitude(x, size_t(n), size_t(n), got, c.rate) / (0.25 * n);
        const double played = virn::test::windowedDftMagnitude(x, size_t(n), size_t(n), c.hz, c.rate) / (0.25 * n);
        const auto where = ::testing::Message() << c.rate << " Hz rate, " << c.hz << " Hz, interval " << c.interval;
        EXPECT_GT(shifted, 0.3) << where;
        EXPECT_LT(std::abs(virn::test::cents(got, want)), 20.0) << where << ": " << got << " Hz";
        EXPECT_LT(played, 0.05) << where;
    }
}

// A held low E shifted down at high device rates repeats itself period after period: the attack
// detector keeps its times, so the note is not taken for a new attack whenever the hold runs out
// (at 96 and 192 kHz a new grain cut in every 61 ms; the output's residue against itself one
// period later was +1 dB, it is near -100 dB at 48 kHz).
TEST(PitchShifter, AHeldLowNoteIsNotTakenForAttacksAtHighRates)
{
    for (const double rate : { 96000.0, 192000.0 })
        for (const int interval : { 2, 3 })
        {
            auto p = std::make_unique<PitchShifter>();
            p->prepare(rate);
            const double hz = 82.4;
            const int n = int(2 * rate);
            std::vector<float> x(size_t(n), 0.0f);
            for (int h = 1; h <= 8; ++h)
            {
                const auto partial = virn::test::sine(hz * h, rate, n, 0.25f / float(h));
                for (int i = 0; i < n; ++i)
                    x[size_t(i)] += partial[size_t(i)];
            }
            run(*p, x, interval, 1.0f, false);
            const double period = rate / hz * (interval == 2 ? 2.0 : 4.0);
            double residue = 0.0, energy = 0.0;
            for (int i = int(0.5 * rate); i < int(1.8 * rate); ++i)
            {
                const double q = i + period;
                const int k = int(q);
                const double later = x[size_t(k)] + (q - k) * (x[size_t(k + 1)] - x[size_t(k)]);
                residue += (x[size_t(i)] - later) * (x[size_t(i)] - later);
                energy += double(x[size_t(i)]) * x[size_t(i)];
            }
            EXPECT_LT(10.0 * std::log10(residue / energy), -40.0) << rate << " Hz rate, interval " << interval;
        }
}

// A new interval at the toe while the note rings, across the two engines: the new interval plays
// smoothly (after the grains, the two heads restarted in step and jumped every 5 ms) and only
// the note that rings now (the grains replayed a note held in their history from before).
TEST(PitchShifter, ChangingEnginesWhileANoteRings)
{
    struct Case
    {
        int from, to;
        double hz, semitones;
    };
    const Case cases[] = {
        { 2, 0, 300.0, 12.0 },  // -1 OCT (grains) to +1 OCT (two heads)
        { 6, 4, 200.0, 7.0 },   // -5TH to +5TH
        { 3, 1, 110.0, 24.0 },  // DIVE to +2 OCT
        { 0, 2, 300.0, -12.0 }, // +1 OCT to -1 OCT
        { 4, 3, 200.0, -24.0 }, // +5TH to DIVE
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        auto p = shifter();
        auto a = virn::test::sine(c.hz, rate, 48000, 0.4f);
        run(*p, a, c.from, 1.0f, false);
        auto b = virn::test::sine(c.hz, rate, 48000, 0.4f);
        run(*p, b, c.to, 1.0f, false);
        // Past the 20 ms handover no step between samples is much steeper than the shifted sine's.
        const double sineStep = 0.4 * 2.0 * 3.14159265358979 * c.hz * std::exp2(c.semitones / 12.0) / rate;
        float steepest = 0.0f;
        for (size_t i = 1200; i < b.size(); ++i)
            steepest = std::max(steepest, std::abs(b[i] - b[i - 1]));
        EXPECT_LT(steepest, 2.0 * sineStep) << c.from << " -> " << c.to;
    }
    // -1 OCT of a 1000 Hz note, +1 OCT of 200 Hz for a second, then -1 OCT again: the 500 Hz of
    // the first note must not come back (it came back at a quarter of the level of the new note).
    auto p = shifter();
    auto first = virn::test::sine(1000.0, rate, 48000, 0.4f);
    run(*p, first, 2, 1.0f, false);
    auto up = virn::test::sine(200.0, rate, 48000, 0.4f);
    run(*p, up, 0, 1.0f, false);
    auto down = virn::test::sine(200.0, rate, 960, 0.4f);
    run(*p, down, 2, 1.0f, false);
    const double stale = virn::test::windowedDftMagnitude(down, 0, 960, 500.0, rate) / (0.25 * 960);
    EXPECT_LT(stale, 0.04) << "the earlier note replays at " << stale;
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
