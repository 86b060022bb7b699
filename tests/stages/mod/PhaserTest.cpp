/*
 * Checks the phaser through its output and its published sweep position: sweep rate, decay of
 * silence and a constant, the shape of the cycle, and recovery from a NaN. Each test prepares its
 * own instance at 48 kHz and overwrites its input vector with the result.
 */
#include "stages/mod/Phaser.h"

#include "support/ModulationSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using virn::dsp::Phaser;

// The last argument is a mode flag passed on to process(), not a block size; that is fixed at 128.
void run(Phaser& p, std::vector<float>& x, float speed, bool block)
{
    for (int s = 0; s < int(x.size()); s += 128)
        p.process(x.data() + s, std::min(128, int(x.size()) - s), speed, block);
}

// The sweep's period on the output: a tone's level follows the notches; 0.1 * 100^speed Hz.
TEST(Phaser, SweepRateIsMeasuredOnTheOutput)
{
    struct Case
    {
        float speed;
        double hz;
    };
    for (const auto c : { Case { 0.5f, 1.0 }, Case { 0.75f, std::sqrt(10.0) }, Case { 1.0f, 10.0 } })
    {
        Phaser p;
        p.prepare(48000.0);
        auto x = virn::test::sine(400.0, 48000.0, 48000 * 5, 0.3f);
        run(p, x, c.speed, false);
        const auto e = virn::test::envelope(x, 120, 48000);
        // The period counted in envelope points of 120 samples: 400 at 1 Hz, 40 at 10 Hz.
        const double expected = 48000.0 / c.hz / 120.0;
        EXPECT_NEAR(virn::test::periodOf(e, int(expected * 0.7), int(expected * 1.3)), expected, 0.02 * expected)
            << c.speed;
    }
}

TEST(Phaser, SilenceAndAConstantDecayToNothing)
{
    Phaser p;
    p.prepare(48000.0);
    std::vector<float> silent(4800, 0.0f);
    run(p, silent, 0.35f, true);
    EXPECT_EQ(virn::test::peakAbs(silent), 0.0f);
    std::vector<float> dc(48000, 0.5f);
    run(p, dc, 0.35f, false);
    EXPECT_LT(std::abs(dc.back()), 1e-3f);
}

// The sweep is asymmetric: the display value reaches the top at 65 % of the cycle.
TEST(Phaser, TheSweepRisesOverSixtyFivePercentOfTheCycle)
{
    Phaser p;
    p.prepare(48000.0);
    std::vector<float> x(1, 0.0f);
    // 1 Hz: 48000 samples per cycle; after 0.65 cycle the display is at its top.
    for (int i = 0; i < 31200; ++i)
        p.process(x.data(), 1, 0.5f, false);
    EXPECT_NEAR(p.display.load(), 1.0f, 1e-3f);
    // The fall takes the other 16800 samples of the cycle, so 8400 more land halfway down, at 0.5.
    for (int i = 0; i < 8400; ++i)
        p.process(x.data(), 1, 0.5f, false);
    EXPECT_NEAR(p.display.load(), 0.5f, 1e-3f);
}

TEST(Phaser, ANaNBecomesSilenceAndRestartsTheSweep)
{
    Phaser p;
    p.prepare(48000.0);
    auto x = virn::test::sine(300.0, 48000.0, 9600);
    run(p, x, 0.6f, true);
    std::vector<float> y = virn::test::sine(300.0, 48000.0, 256);
    y[10] = std::numeric_limits<float>::quiet_NaN();
    p.process(y.data(), 256, 0.6f, true);
    EXPECT_EQ(y[10], 0.0f);
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
    // A restart at sample 10 leaves at most 246 samples of sweep, about 0.008 cycle at 1.58 Hz.
    // Without it the phase would stand past 0.3 after the 9600 samples played before.
    EXPECT_LT(p.phase, 246.0 * 0.1 * std::pow(100.0, 0.6) / 48000.0 + 1e-9);
}

} // namespace
