#include <gtest/gtest.h>

#include "dsp/delay/PowerOfTwoLine.h"
#include "dsp/filters/Biquad.h"
#include "dsp/filters/KaiserWindow.h"
#include "stages/amp/AmpToneFilters.h"
#include "stages/cab/CabLevelAnalysis.h"
#include "stages/pitch/RedshiftTable.h"

#include <complex>

namespace virn
{
namespace
{

constexpr double kPi = 3.14159265358979323846;

// |H| of one section at frequency f, evaluated directly from its coefficients.
std::complex<double> response(const dsp::Biquad& s, double f, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / rate);
    return (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
}

double db(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

// The cab stage's 165 Hz split is an 8th-order Linkwitz-Riley pair: low and high sides sum to an
// all-pass, so their sum is flat everywhere.
TEST(StageSetup, CabCrossoverSumsFlat)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        CabLevelAnalysis cab;
        cab.prepare(rate, 256);
        for (const double f : { 20.0, 80.0, 165.0, 300.0, 1000.0, 10000.0 })
        {
            std::complex<double> low = 1.0, high = 1.0;
            for (int i = 0; i < 4; ++i)
            {
                low *= response(cab.crossoverLow[i], f, rate);
                high *= response(cab.crossoverHigh[i], f, rate);
            }
            EXPECT_NEAR(std::abs(low + high), 1.0, 1e-6) << rate << " Hz rate, " << f << " Hz";
        }
        EXPECT_NEAR(db(response(cab.crossoverLow[0], 165.0, rate) * response(cab.crossoverLow[1], 165.0, rate)), -3.01,
                    0.02);
        EXPECT_EQ(cab.delays[0].size(), size_t(PowerOfTwoLine::lengthFor(int(0.006 * rate) + 8)));
        // Loudness weights, from the weighting's two factors.
        const double f = 1000.0;
        const double shelf = (f / 1681.0) * (f / 1681.0), hp = std::pow(f / 38.0, 4.0);
        EXPECT_NEAR(cab.bandWeight[4], (shelf * 2.51188643 + 1.0) / (shelf + 1.0) * hp / (hp + 1.0), 1e-12);
    }
}

TEST(StageSetup, AmpToneFiltersAtTheChainRate)
{
    AmpToneFilters t;
    t.prepare(48000.0);
    EXPECT_NEAR(db(response(t.brightShelf[0], 23000.0, 48000.0)), 12.0, 0.1);
    EXPECT_NEAR(db(response(t.presencePeak[0], 2600.0, 48000.0)), 3.5, 0.3);
    EXPECT_NEAR(db(response(t.darkShelf[1], 23900.0, 48000.0)), -3.5, 0.2);
    EXPECT_NEAR(db(response(t.inputHighPass[0], 70.0, 48000.0)), 20.0 * std::log10(0.7), 0.05);
    EXPECT_NEAR(db(response(t.inputHighPassLow[1], 35.0, 48000.0)), 20.0 * std::log10(0.7071), 0.05);
    EXPECT_TRUE(t.enabled);
    EXPECT_EQ(t.levelMemory, -1.0f);
}

TEST(StageSetup, RedshiftInterpolationTable)
{
    EXPECT_NEAR(KaiserWindow::besselI0(9.0), 1093.5883545113745, 1e-9);
    RedshiftTable r;
    r.prepare(48000.0);
    for (int k = 0; k < RedshiftTable::numPhases; ++k)
    {
        double sum = 0.0;
        for (float tap : r.taps[k])
            sum += tap;
        EXPECT_NEAR(sum, 1.0, 1e-5) << "phase " << k;
    }
    // Whole-sample phases are a plain delay: all weight on one tap.
    EXPECT_NEAR(r.taps[0][11], 1.0f, 1e-6f);
    EXPECT_NEAR(r.taps[64][12], 1.0f, 1e-6f);
    EXPECT_NEAR(r.taps[0][5], 0.0f, 1e-6f);
    // Half a sample: the two neighbours carry equal weight.
    EXPECT_NEAR(r.taps[32][11], r.taps[32][12], 1e-6f);
    EXPECT_EQ(r.history.size(), 8192u);
    EXPECT_EQ(r.spans[3], 288);
}

} // namespace
} // namespace virn
