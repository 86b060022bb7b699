/*
 * Checks the two synth filters, the envelope and the LFO against formulas computed separately in
 * double precision. For the filters, measuredResponse feeds an impulse through a copy of the
 * filter and evaluates its spectrum at one frequency; prototypeS maps that frequency to the
 * analogue variable, so the digital result can be held against the textbook transfer function. The
 * envelope and LFO tests step their objects sample by sample and check levels, stages and counts.
 */
#include "dsp/synth/DavodoEnvelope.h"
#include "dsp/synth/DavodoLfo.h"
#include "dsp/synth/LadderFilter.h"
#include "dsp/synth/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

using namespace virn::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;
using cd = std::complex<double>;

// The response of a linear process at f, from its impulse response (long enough to have decayed).
cd measuredResponse(const std::function<float(float)>& process, double f, double rate, float impulse = 1.0f)
{
    // One bin of a Fourier transform, summed directly. The process keeps state between calls, so
    // it must start at rest and be called once per sample, in order.
    cd sum = 0.0;
    for (int n = 0; n < 32768; ++n)
    {
        // Dividing by the impulse height gives the gain for a unit input, even when the impulse is
        // tiny.
        const double y = process(n == 0 ? impulse : 0.0f) / impulse;
        sum += y * std::polar(1.0, -2.0 * pi * f * n / rate);
    }
    return sum;
}

// The bilinear transform's image of frequency f in the prototype's normalised s = j w / wc.
cd prototypeS(double f, double rate, double g) { return { 0.0, std::tan(pi * f / rate) / g }; }

double db(cd h) { return 20.0 * std::log10(std::abs(h)); }

TEST(LadderFilter, CoefficientsClampAsTheirRangesSay)
{
    // The resonance scales by 3.96 and stops at 1.05, so 1.2 gives 4.158 and not 4.752; a negative
    // one gives 0. At 96 kHz the cutoff is held between 12 Hz and 40320 Hz, which is 0.42 of the
    // rate, and a drive below 1 acts as 1.
    struct Case
    {
        float cutoff, resonance, drive;
        double fc, k, driveOut, outputGain;
    } cases[] = {
        { 1000, 1.2f, 1, 1000, 4.158, 1, 1 },
        { 1000, 1.05f, 1, 1000, 3.96 * 1.05, 1, 1 },
        { 1000, -0.3f, 1, 1000, 0, 1, 1 },
        { 5, 0.5f, 1, 12, 1.98, 1, 1 },
        { 50000, 0.5f, 1, 40320, 1.98, 1, 1 },
        { 1000, 0.5f, 0.5f, 1000, 1.98, 1, 1 },
        { 1000, 0.5f, 2.8f, 1000, 1.98, 2.8, 0.5814 },
    };
    for (const auto& c : cases)
    {
        LadderFilter f;
        f.sampleRate = 96000.0;
        f.set(c.cutoff, c.resonance, c.drive);
        // The tolerance is relative because the expected value runs from about 0.0004 at 12 Hz to
        // 3.9 at 40320 Hz.
        EXPECT_NEAR(f.g, std::tan(pi * c.fc / 96000.0), 1e-5 * f.g) << c.cutoff;
        EXPECT_NEAR(f.G, f.g / (1 + f.g), 1e-6);
        EXPECT_NEAR(f.k, c.k, 1e-5);
        EXPECT_NEAR(f.drive, c.driveOut, 1e-6);
        EXPECT_NEAR(f.outputGain, c.outputGain, 1e-4);
    }
}

TEST(LadderFilter, SmallSignalResponseIsTheWarpedFourPoleLadder)
{
    const double rate = 96000.0;
    for (const float resonance : { 0.0f, 0.5f, 0.9f })
        for (const float cutoff : { 300.0f, 2000.0f, 12000.0f })
        {
            LadderFilter f;
            f.start(rate);
            f.set(cutoff, resonance, 1.5f);
            for (const double freq : { 50.0, 0.5 * cutoff, double(cutoff), 2.0 * cutoff, 30000.0 })
            {
                // A fresh copy per frequency keeps the ringing of one impulse out of the next
                // measurement; clear must leave the coefficients alone, as set is not repeated.
                LadderFilter run = f;
                run.clear();
                // A tiny impulse keeps the saturation in its linear region.
                const auto h = measuredResponse([&](float x) { return run.process(x); }, freq, rate, 1e-5f);
                const cd s = prototypeS(freq, rate, f.g);
                const double k = f.k;
                // The factor 1 + 0.5 k makes up part of the bass that feedback removes: at k =
                // 1.98 the low-frequency gain, before drive and output gain, is 1.99 / 2.98 = 0.67
                // instead of 0.34.
                const cd analogue = (1.0 + 0.5 * k) * f.drive * f.outputGain / (std::pow(1.0 + s, 4) + k);
                // Deep in the stop band single precision sets the floor.
                if (db(analogue) < -100.0)
                    EXPECT_LT(db(h), -95.0);
                else
                    EXPECT_NEAR(db(h), db(analogue), 0.05) << "res " << resonance << " fc " << cutoff << " f " << freq;
            }
        }
}

TEST(LadderFilter, SaturationKeepsEveryResonanceBounded)
{
    EXPECT_FLOAT_EQ(LadderFilter::saturate(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(LadderFilter::saturate(100.0f), 1.0f);
    EXPECT_FLOAT_EQ(LadderFilter::saturate(-7.0f), -1.0f);
    EXPECT_NEAR(LadderFilter::saturate(0.01f), 0.01f, 1e-6f);

    LadderFilter f;
    f.start(96000.0);
    // At the cutoff s = j and (1 + s)^4 = -4, so the linear ladder's denominator vanishes at k =
    // 4. Resonance 1.2 gives 4.158, beyond that point, so the bound on the output rests on the
    // saturation.
    f.set(2000.0f, 1.2f, 4.0f);
    float peak = 0.0f;
    for (int n = 0; n < 96000; ++n)
    {
        const float x = (n / 40) % 2 == 0 ? 50.0f : -50.0f;
        const float y = f.process(x);
        // std::max would drop a NaN here and keep the old peak, so finiteness needs its own check.
        ASSERT_TRUE(std::isfinite(y));
        peak = std::max(peak, std::abs(y));
    }
    EXPECT_LT(peak, 4.0f);
}

TEST(StateVariableFilter, OutputsMatchTheirAnaloguePrototypes)
{
    const double rate = 48000.0;
    for (const double fc : { 100.0, 1000.0, 9000.0 })
        for (const double k : { 0.2, 1.4142135, 1.8518518 })
        {
            StateVariableFilter f;
            f.set(fc, k, rate);
            for (const double freq : { 30.0, 0.5 * fc, fc, 2.0 * fc, 20000.0 })
            {
                // process advances the state, so each output is measured on its own copy.
                StateVariableFilter low = f, band = f, high = f;
                const auto hl = measuredResponse([&](float x) { return low.process(x).low; }, freq, rate);
                const auto hb = measuredResponse([&](float x) { return band.process(x).band; }, freq, rate);
                const auto hh = measuredResponse([&](float x) { return high.process(x).high; }, freq, rate);
                const cd s = prototypeS(freq, rate, f.g);
                const cd d = s * s + k * s + 1.0;
                SCOPED_TRACE("fc " + std::to_string(fc) + " k " + std::to_string(k) + " f " + std::to_string(freq));
                // Subtracting the complex values checks phase as well as magnitude. The tolerance
                // grows with the peak: for k = 0.2 at the cutoff the gain is 5, which allows
                // 0.0012.
                EXPECT_NEAR(std::abs(hl - 1.0 / d), 0.0, 2e-4 * (1.0 + std::abs(1.0 / d)));
                EXPECT_NEAR(std::abs(hb - s / d), 0.0, 2e-4 * (1.0 + std::abs(s / d)));
                EXPECT_NEAR(std::abs(hh - s * s / d), 0.0, 2e-4 * (1.0 + std::abs(s * s / d)));
            }
        }
}

TEST(StateVariableFilter, CutoffStaysBelowTheTangentPole)
{
    StateVariableFilter f;
    // 40 kHz lies past half the rate, where the tangent turns negative; the cutoff is held at 0.48
    // of the rate, 23040 Hz. At the low end 1 Hz acts as 5 Hz.
    f.set(40000.0, 1.0, 48000.0);
    EXPECT_NEAR(f.g, std::tan(pi * 0.48), 1e-3);
    f.set(1.0, 1.0, 48000.0);
    EXPECT_NEAR(f.g, std::tan(pi * 5.0 / 48000.0), 1e-9);
}

// Samples an envelope needs to reach a level through its one-pole segments, counted apart.
int samplesToReach(double coef, double from, double target, double until, bool rising)
{
    int n = 0;
    double level = from;
    // The loop ends only if target lies beyond until, as 1.25 does for an attack ending at 1.
    while (rising ? level < until : level >= until)
    {
        level += (target - level) * coef;
        ++n;
    }
    return n;
}

TEST(DavodoEnvelope, TimesAndStagesFollowTheirRules)
{
    DavodoEnvelope e;
    e.attackMs = 0.0f;
    e.decayMs = 0.0f;
    e.releaseMs = 0.0f;
    e.restart(48000.0);
    // The time constant is a fixed share of the set time, 0.55 for the attack; 48 is the number of
    // samples in a millisecond.
    EXPECT_NEAR(e.attackCoef, 1.0 - std::exp(-1.0 / (0.5 * 0.55 * 48.0)), 1e-6) << "0 ms attack acts as 0.5 ms";
    EXPECT_NEAR(e.decayCoef, 1.0 - std::exp(-1.0 / (1.0 * 0.35 * 48.0)), 1e-6);
    EXPECT_NEAR(e.releaseCoef, 1.0 - std::exp(-1.0 / (2.0 * 0.3 * 48.0)), 1e-6) << "0 ms release acts as 2 ms";

    e.attackMs = 100.0f;
    e.decayMs = 50.0f;
    e.sustain = 0.0f;
    e.releaseMs = 200.0f;
    e.updateCoefficients();
    e.noteOff();
    EXPECT_EQ(e.stage, DavodoEnvelope::idle) << "releasing an idle envelope leaves it idle";

    e.noteOn();
    // The attack aims at 1.25 and stops at 1, which takes ln 5 time constants: 55 ms * 1.609 =
    // 88.5 ms, about 4249 samples. Aiming at 1 itself, it would only creep closer.
    const int expectedAttack = samplesToReach(e.attackCoef, 0.0, 1.25, 1.0, true);
    int n = 0;
    while (e.stage == DavodoEnvelope::attack)
    {
        e.advance();
        ++n;
    }
    EXPECT_EQ(n, expectedAttack);
    EXPECT_NEAR(n / 48.0, 100.0 * 0.55 * std::log(5.0), 1.0) << "the attack ends in finite time";
    EXPECT_EQ(e.level, 1.0f);

    while (e.stage == DavodoEnvelope::decay)
        e.advance();
    EXPECT_EQ(e.stage, DavodoEnvelope::sustainStage);
    EXPECT_LT(e.level, 1e-4f);
    e.advance();
    EXPECT_EQ(e.level, 0.0f) << "a sustain of 0 holds silence until release";

    // A retrigger in release rises from where the level is.
    e.noteOn();
    // 500 samples of attack reach about 0.22 and the short release lowers that slightly. The next
    // step must then rise from there, neither restarting at 0 nor jumping to full level.
    for (int i = 0; i < 500; ++i)
        e.advance();
    e.noteOff();
    for (int i = 0; i < 200; ++i)
        e.advance();
    const float during = e.level;
    ASSERT_GT(during, 0.0f);
    e.noteOn();
    e.advance();
    EXPECT_GT(e.level, during);
    EXPECT_LT(e.level, during + 0.05f);

    e.noteOff();
    // This ends only if the release reaches idle in finite time, where the level must be exactly
    // 0.
    while (e.stage != DavodoEnvelope::idle)
        e.advance();
    EXPECT_EQ(e.level, 0.0f);
}

TEST(DavodoLfo, ShapesGiveTheirWaves)
{
    struct Case
    {
        int shape;
        float phase;
        float value;
    } cases[] = { { 0, 0.25f, 1.0f }, { 1, 0.5f, 1.0f }, { 1, 0.0f, -1.0f }, { 2, 0.75f, 0.5f }, { 3, 0.4f, 1.0f } };
    for (const auto& c : cases)
    {
        DavodoLfo lfo;
        lfo.prepare(6000.0, 0.0f, 0x2545F491u);
        lfo.shape = c.shape;
        lfo.phase = c.phase;
        const float out = lfo.step(0.0f);
        // One smoothing step from 0 towards 1 yields the coefficient itself.
        if (c.shape == 3)
            EXPECT_NEAR(out, lfo.smoothingCoef, 1e-6f) << "the square is smoothed";
        else
            EXPECT_NEAR(out, c.value, 1e-5f) << "shape " << c.shape;
    }

    DavodoLfo random;
    random.prepare(6000.0, 0.0f, 0x9E3779B1u);
    random.shape = 5;
    float previous = random.step(1.0f), biggestStep = 0.0f;
    for (int n = 0; n < 60000; ++n)
    {
        const float v = random.step(1.0f);
        EXPECT_LE(std::abs(v), 1.0f);
        biggestStep = std::max(biggestStep, std::abs(v - previous));
        previous = v;
    }
    EXPECT_LT(biggestStep, 0.01f) << "the random walk is smooth";
}

} // namespace
