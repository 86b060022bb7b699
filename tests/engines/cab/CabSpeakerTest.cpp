/*
 * Pins the numbers the cabinet code must give for stock speakers: their response in dB, the curve
 * that turns one speaker into another, the effect of a load that doesn't match the amp tap, and
 * the codes found in file names. The tests for these run tables of inputs through the code and
 * compare the results. The response curve tests instead shape a synthetic impulse response in
 * place and measure it with magnitudeDb, a plain Fourier sum that is independent of
 * applyResponseCurve.
 */
#include "engines/cab/CabLoadCurve.h"
#include "engines/cab/ResponseCurve.h"
#include "engines/cab/SpeakerRecognition.h"
#include "engines/cab/SpeakerTable.h"
#include "engines/cab/SpeakerVoicing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

using namespace virn;

// Beyond 40 Hz and 12 kHz the end value is held, so code 1 gives -15.31 dB at 30 Hz too. Codes 20
// and -1 stand for no known speaker and give 0 dB. 1001 is a pair code, 1000 + 32 * 0 + 1:
// speakers 0 and 1.
TEST(CabSpeakerResponse, KnownPointsEndsAndPairs)
{
    struct Case
    {
        int code;
        double hz;
        double db;
    };
    const Case cases[] = {
        { 1, 40.0, -15.31 }, { 1, 12000.0, -25.93 },  { 1, 30.0, -15.31 }, { 1, 20000.0, -25.93 }, { 0, 3378.4, 5.90 },
        { 6, 142.1, 0.30 },  { 1001, 40.0, -16.055 }, { 20, 1000.0, 0.0 }, { -1, 1000.0, 0.0 },    { 14, 951.1, 0.01 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(speakerResponseDb(c.code, c.hz), c.db, 0.006) << c.code << " at " << c.hz;
}

TEST(CabSpeakerResponse, FilledPointsStayBetweenTheirNeighbours)
{
    // The points between the published ones must not invent peaks: each stays within the
    // range of the two known points around it.
    for (int code = 0; code < numSpeakers; ++code)
    {
        // The known points sit at indices 0, 11, 22 up to 99, so the curve must hold at least 100
        // values. Nine spans with ten filled points each lie between them.
        const float* r = speakerResponseCurve(code);
        for (int k = 0; k < 9; ++k)
        {
            const float lo = std::min(r[11 * k], r[11 * k + 11]), hi = std::max(r[11 * k], r[11 * k + 11]);
            for (int i = 11 * k; i <= 11 * k + 11; ++i)
            {
                EXPECT_GE(r[i], lo - 1e-4f) << code << " point " << i;
                EXPECT_LE(r[i], hi + 1e-4f) << code << " point " << i;
            }
        }
    }
}

TEST(CabSpeakerSwap, CurveValues)
{
    EXPECT_NEAR(speakerSwapCurveDb(1, 0, 6367.2), 3.62, 0.01);
    // DV-77 to AMERICAN C12 at 12 kHz differs by -14.08 dB: held at -12.
    EXPECT_NEAR(speakerSwapCurveDb(9, 6, 12000.0), -12.0, 1e-9);
    const double at40 = speakerSwapCurveDb(1, 0, 40.0);
    // Below 40 Hz the swap curve fades to zero at 25 Hz, linearly in log frequency: 30/25 = 1.2
    // and 40/25 = 1.6.
    EXPECT_NEAR(speakerSwapCurveDb(1, 0, 30.0), at40 * std::log(1.2) / std::log(1.6), 1e-9);
    const double at12k = speakerSwapCurveDb(1, 0, 12000.0);
    // The upper fade ends at 18 kHz: 18/15 = 1.2 and 18/12 = 1.5. Beyond either fade the result
    // must be exactly 0.
    EXPECT_NEAR(speakerSwapCurveDb(1, 0, 15000.0), at12k * std::log(1.2) / std::log(1.5), 1e-9);
    EXPECT_EQ(speakerSwapCurveDb(1, 0, 20000.0), 0.0);
    EXPECT_EQ(speakerSwapCurveDb(1, 0, 20.0), 0.0);
    // A swap is flat when either code is unknown or both are the same.
    for (auto [from, to] : { std::pair { 20, 1 }, { 1, 15 }, { -1, 2 }, { 3, 3 }, { 2, -1 } })
        EXPECT_TRUE(speakerSwapIsFlat(from, to)) << from << " -> " << to;
    EXPECT_FALSE(speakerSwapIsFlat(1001, 3));
}

namespace
{
std::vector<double> noiseIr(int n, unsigned seed)
{
    // The fixed seed repeats the same noise on each run, and the decay brings it down to about
    // e^-10 by sample 4000.
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<double> ir((size_t)n);
    for (int i = 0; i < n; ++i)
        ir[(size_t)i] = g(rng) * std::exp(-i / 400.0);
    return ir;
}

// Magnitude in dB of x at a frequency, by direct evaluation (double).
double magnitudeDb(const std::vector<double>& x, double rate, double hz)
{
    std::complex<double> s = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        s += x[i] * std::polar(1.0, -2.0 * M_PI * hz * (double)i / rate);
    // The tiny offset keeps the logarithm finite for silence, which reads as -600 dB.
    return 20.0 * std::log10(std::abs(s) + 1e-30);
}
} // namespace

TEST(CabResponseCurve, FlatCurveLeavesTheIrAlone)
{
    auto ir = noiseIr(4000, 1);
    const auto original = ir;
    applyResponseCurve(ir, 48000.0, [](double) { return 0.0; });
    ASSERT_EQ(ir.size(), original.size());
    for (size_t i = 0; i < ir.size(); ++i)
        EXPECT_NEAR(ir[i], original[i], 1e-4);
}

TEST(CabResponseCurve, ImposesTheCurveAndKeepsLoudness)
{
    const double rate = 48000.0;
    std::vector<double> impulse(6000, 0.0);
    impulse[0] = 1.0;
    auto shaped = impulse;
    // A tilt of 6 dB per decade around 1 kHz.
    const auto tilt = [](double f) { return 6.0 * std::log10(f / 1000.0); };
    applyResponseCurve(shaped, rate, tilt);
    // Keeping the loudness moves the whole curve up or down, so levels are compared relative to 1
    // kHz, where the tilt is 0 dB.
    const double ref = magnitudeDb(shaped, rate, 1000.0);
    for (double hz : { 200.0, 500.0, 2000.0, 4000.0 })
        EXPECT_NEAR(magnitudeDb(shaped, rate, hz) - ref, tilt(hz), 0.3) << hz;
    EXPECT_NEAR(pinkWeightedPower(shaped, rate) / pinkWeightedPower(impulse, rate), 1.0, 1e-3);
}

TEST(CabLoadCurve, ImpedanceInteractionValues)
{
    struct Case
    {
        // `other` is the second cabinet's impedance, with 0 for none. Two 8 ohm cabinets make 16
        // in series and 4 in parallel, so taps of 16 and 4 match them and give 0 dB, while an 8
        // ohm tap into the parallel pair gives 2.29 dB, like 16 into 8.
        int tap, cab, percent, other, otherSpeaker;
        bool series;
        double hz, db;
    };
    const Case cases[] = {
        { 8, 16, 100, 0, 1, false, 101.25, -1.75 }, { 8, 16, 100, 0, 1, false, 1000.0, -0.04 },
        { 8, 16, 100, 0, 1, false, 5000.0, -0.60 }, { 8, 16, 100, 0, 1, false, 400.0, 0.0 },
        { 16, 8, 100, 0, 1, false, 101.25, 2.29 },  { 16, 8, 100, 0, 1, false, 5000.0, 0.63 },
        { 8, 16, 25, 0, 1, false, 101.25, -0.66 },  { 8, 16, 200, 0, 1, false, 101.25, -2.29 },
        { 16, 8, 100, 8, 1, true, 101.25, 0.0 },    { 4, 8, 100, 8, 1, false, 101.25, 0.0 },
        { 4, 8, 100, 8, 1, false, 5000.0, 0.0 },    { 8, 8, 100, 8, 1, false, 101.25, 2.29 },
        { 8, 8, 300, 0, 1, false, 101.25, 0.0 },
    };
    for (const auto& c : cases)
    {
        CabLoadCurve::Inputs in;
        in.ampTapOhms = c.tap;
        in.cabOhms = c.cab;
        in.sourcePercent = c.percent;
        in.otherCabOhms = c.other;
        in.otherCabSpeaker = c.otherSpeaker;
        in.seriesWiring = c.series;
        in.speaker = 1;
        EXPECT_NEAR(CabLoadCurve(in)(c.hz), c.db, 0.006) << c.tap << "/" << c.cab << "/" << c.percent << " at " << c.hz;
    }
}

TEST(CabSpeakerRecognition, NamesAndLabels)
{
    struct Case
    {
        const char* name;
        int code;
    };
    // Case is ignored, and a pair code follows the order in the name: V30 (1) then ROCKDRIVER (10)
    // is 1000 + 32 + 10 = 1042, the reverse 1000 + 320 + 1 = 1321. GREENBACK with V30 gives plain
    // 0 instead of a pair.
    const Case cases[] = {
        { "my Bass 8x10.wav", -2 }, { "GREENBACK V30 MIX", 0 },  { "V30 and rockdriver", 1042 },
        { "ROCKDRIVER V30", 1321 }, { "ROCKDRIVER JR", 10 },     { "Recto 4x12", 1 },
        { "Custom 2x12.wav", -1 },  { "g12k-100 close.wav", 8 }, { "dv-77 room", 9 },
        { "BP102 thing", -2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(stockSpeakerForName(c.name), c.code) << c.name;

    EXPECT_EQ(speakerLabel(1042), "V30 + ROCKDRIVER JR");
    // The first half of this pair, 20, has no name and leaves its side of the label empty.
    EXPECT_EQ(speakerLabel(1000 + 32 * 20), " + GREENBACK");
    EXPECT_EQ(speakerLabel(-5), "UNKNOWN");
    EXPECT_EQ(speakerLabel(-2), "BASS CAB");
    EXPECT_EQ(speakerLabel(15), "");
    EXPECT_EQ(speakerLabel(3), "G12T-75");
}
