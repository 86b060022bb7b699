#include "stages/mod/Vibe.h"

#include "support/ModulationSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using virn::dsp::Vibe;

void run(Vibe& v, std::vector<float>& x, const Vibe::Settings& s)
{
    for (int i = 0; i < int(x.size()); i += 128)
        v.process(x.data() + i, std::min(128, int(x.size()) - i), s);
}

TEST(Vibe, VolumeKnobLevels)
{
    struct Case
    {
        float knob, db;
    };
    for (const auto c : { Case { 0.75f, 0.0f }, Case { 0.0f, -18.0f }, Case { 1.0f, 2.0f }, Case { 0.5f, -6.0f } })
        EXPECT_NEAR(Vibe::volumeDb(c.knob), c.db, 1e-5f) << c.knob;
}

// The lamp follows the LFO at 0.6 * 2^(4 speed) Hz: in CHORUS the shifted tone beats against
// the dry one, so a steady tone's level on the output pulses at that rate.
TEST(Vibe, LfoRateIsMeasuredOnTheOutput)
{
    struct Case
    {
        float speed;
        double hz;
    };
    for (const auto c : { Case { 0.0f, 0.6 }, Case { 0.5f, 2.4 }, Case { 1.0f, 9.6 } })
    {
        Vibe v;
        v.prepare(48000.0);
        Vibe::Settings s;
        s.speed = c.speed;
        auto x = virn::test::sine(600.0, 48000.0, 48000 * 7, 0.2f);
        run(v, x, s);
        const auto e = virn::test::envelope(x, 160, 48000);
        const double expected = 48000.0 / c.hz / 160.0;
        EXPECT_NEAR(virn::test::periodOf(e, int(expected * 0.7), int(expected * 1.3)), expected, 0.02 * expected)
            << c.speed;
    }
}

// With the expression pedal on, the speed knob has no effect.
TEST(Vibe, ExpressionReplacesTheSpeedKnob)
{
    std::vector<float> outs[2];
    for (int k = 0; k < 2; ++k)
    {
        Vibe v;
        v.prepare(48000.0);
        Vibe::Settings s;
        s.expressionOn = true;
        s.expression = 0.6f;
        s.speed = k == 0 ? 0.1f : 0.9f;
        outs[k] = virn::test::sine(440.0, 48000.0, 24000);
        run(v, outs[k], s);
    }
    EXPECT_EQ(outs[0], outs[1]);
}

// The frequency between lo and hi Hz of the strongest component of x (sampled at rate), from its
// Hann-windowed spectrum scanned in 0.005 Hz steps and refined by a parabola.
double strongestHz(const std::vector<float>& x, double rate, double lo, double hi)
{
    const size_t n = x.size();
    double mean = 0.0;
    for (float v : x)
        mean += v;
    mean /= double(n);
    const auto magnitude = [&](double hz) {
        double re = 0.0, im = 0.0;
        for (size_t k = 0; k < n; ++k)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(k) / double(n - 1));
            const double a = 2.0 * M_PI * hz * double(k) / rate;
            re += w * (x[k] - mean) * std::cos(a);
            im += w * (x[k] - mean) * std::sin(a);
        }
        return std::sqrt(re * re + im * im);
    };
    const double step = 0.005;
    double best = lo, bestValue = -1.0;
    for (double hz = lo; hz <= hi; hz += step)
        if (const double m = magnitude(hz); m > bestValue)
        {
            bestValue = m;
            best = hz;
        }
    const double a = magnitude(best - step), c = magnitude(best + step);
    const double den = a - 2.0 * bestValue + c;
    return den < 0.0 ? best + 0.5 * step * (a - c) / den : best;
}

// An expression pedal rocked from heel to toe ends at the toe's 9.6 Hz, and back to the middle at
// 2.4 Hz, at every rate: the speed's 0.7 s glide does not stop short of the pedal. The rate is
// measured on the CHORUS output's level, which pulses once per LFO cycle.
TEST(Vibe, TheExpressionGlideReachesThePedalsSpeedAtEveryRate)
{
    struct Case
    {
        float from, to;
        double hz;
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto c : { Case { 0.0f, 1.0f, 9.6 }, Case { 1.0f, 0.5f, 2.4 } })
        {
            Vibe v;
            v.prepare(rate);
            Vibe::Settings s;
            s.expressionOn = true;
            s.expression = c.from;
            auto start = virn::test::sine(600.0, rate, int(rate), 0.2f);
            run(v, start, s);
            s.expression = c.to;
            auto x = virn::test::sine(600.0, rate, int(rate * 16), 0.2f);
            run(v, x, s);
            const int window = int(std::lround(rate / 1000.0));
            const auto e = virn::test::envelope(x, window, int(rate * 10));
            EXPECT_NEAR(strongestHz(e, rate / window, 0.8 * c.hz, 1.2 * c.hz), c.hz, 0.001 * c.hz)
                << rate << " Hz, pedal " << c.from << " to " << c.to;
        }
}

TEST(Vibe, SilenceStaysSilentAndANaNRestartsTheRecord)
{
    Vibe v;
    v.prepare(48000.0);
    Vibe::Settings s;
    std::vector<float> silent(9600, 0.0f);
    run(v, silent, s);
    EXPECT_LT(virn::test::peakAbs(silent), 1e-6f);

    auto x = virn::test::sine(440.0, 48000.0, 9600);
    run(v, x, s);
    std::vector<float> y = virn::test::sine(440.0, 48000.0, 128);
    for (int i = 20; i < 30; ++i)
        y[size_t(i)] = std::numeric_limits<float>::quiet_NaN();
    v.process(y.data(), 128, s);
    for (int i = 20; i < 30; ++i)
        EXPECT_EQ(y[size_t(i)], 0.0f);
    for (float value : y)
        ASSERT_TRUE(std::isfinite(value));
    EXPECT_LT(v.phase, 98.0 * 0.6 * std::exp2(4.0 * 0.35) / 48000.0 + 1e-9);
}

} // namespace
