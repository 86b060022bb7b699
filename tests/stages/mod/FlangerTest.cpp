#include "stages/mod/Flanger.h"

#include "support/ModulationSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using virn::dsp::Flanger;

void run(Flanger& f, std::vector<float>& x, const Flanger::Settings& s)
{
    for (int start = 0; start < int(x.size()); start += 64)
    {
        float* ch[] = { x.data() + start };
        f.process(ch, 1, std::min(64, int(x.size()) - start), s);
    }
}

// FILTER MATRIX with no regeneration and a full mix: an impulse comes out MANUAL's delay later.
TEST(Flanger, FilterMatrixPlacesTheCombAtManual)
{
    struct Case
    {
        float manual;
        double delayMs;
    };
    for (const auto c : { Case { 0.0f, 0.25 }, Case { 0.5f, 0.25 * std::sqrt(48.0) }, Case { 1.0f, 12.0 } })
    {
        Flanger f;
        f.prepare(48000.0);
        Flanger::Settings s;
        s.mode = Flanger::filterMatrix;
        s.manual = c.manual;
        s.regen = 0.0f;
        s.mix = 1.0f;
        std::vector<float> x(9600 + 4800, 0.0f);
        run(f, x, s); // the mode change and the delay glide settle
        std::vector<float> y(4800, 0.0f);
        y[0] = 0.1f;
        run(f, y, s);
        int peak = 0;
        for (int i = 1; i < int(y.size()); ++i)
            if (std::abs(y[size_t(i)]) > std::abs(y[size_t(peak)]))
                peak = i;
        EXPECT_NEAR(peak, c.delayMs * 48.0, 2.5) << c.manual;
    }
}

TEST(Flanger, SilenceStaysSilentAndMixZeroInFilterMatrixIsIdentity)
{
    Flanger f;
    f.prepare(48000.0);
    Flanger::Settings s;
    std::vector<float> silent(24000, 0.0f);
    run(f, silent, s);
    EXPECT_EQ(virn::test::peakAbs(silent), 0.0f);

    Flanger g; // a fresh one, so the mix starts at 0 instead of gliding down to it
    g.prepare(48000.0);
    s.mode = Flanger::filterMatrix;
    s.mix = 0.0f;
    std::vector<float> settle(14400, 0.0f);
    run(g, settle, s);
    const auto in = virn::test::sine(440.0, 48000.0, 4800);
    auto y = in;
    run(g, y, s);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ(y[i], in[i]) << i;
}

// The sweep's period, measured on the comb's position: a tone's level through NORMAL moves
// with the LFO.
TEST(Flanger, NormalSweepsAtTheRate)
{
    // Rates slow enough that the comb's 0.03-sample slew limit never shapes the sweep.
    for (float knob : { 0.5f, 0.65f })
    {
        const float hz = Flanger::rateFor(knob, false, 120.0);
        Flanger f;
        f.prepare(48000.0);
        Flanger::Settings s;
        s.rateHz = hz;
        s.regen = 0.0f;
        s.mix = 0.5f;
        s.depth = 0.6f;
        auto x = virn::test::sine(1500.0, 48000.0, 48000 * 6);
        run(f, x, s);
        const auto e = virn::test::envelope(x, 240, 48000);
        const double expected = 48000.0 / hz / 240.0;
        EXPECT_NEAR(virn::test::periodOf(e, int(expected * 0.7), int(expected * 1.3)), expected, 0.03 * expected)
            << knob;
    }
    // Synced: 120 BPM, knob 0 is 32 beats (16 s), knob 1 an eighth (4 Hz).
    EXPECT_NEAR(Flanger::rateFor(0.0f, true, 120.0), 1.0 / 16.0, 1e-6);
    EXPECT_NEAR(Flanger::rateFor(1.0f, true, 120.0), 4.0, 1e-6);
}

} // namespace
