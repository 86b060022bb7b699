#include <gtest/gtest.h>

#include "stages/pitch/TransposeShifter.h"
#include "tests/support/PitchMeasure.h"

#include <cmath>
#include <memory>
#include <vector>

namespace virn
{
namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

// A plucked string: eight harmonics at 1/k, the higher ones dying faster, starting at once.
void addPluck(std::vector<float>& x, size_t start, size_t length, double f0, float level)
{
    for (size_t i = 0; i < length && start + i < x.size(); ++i)
    {
        const double t = double(i) / kRate;
        double v = 0.0;
        for (int k = 1; k <= 8; ++k)
            v += std::sin(2.0 * kPi * f0 * k * t) / k * std::exp(-t * (1.5 + 0.8 * k));
        x[start + i] += float(level * v);
    }
}

std::vector<float> run(TransposeShifter& s, std::vector<float> x, float semitones, int block = 128)
{
    for (size_t i = 0; i < x.size(); i += size_t(block))
        s.process(x.data() + i, int(std::min<size_t>(size_t(block), x.size() - i)), semitones);
    return x;
}

size_t firstAbove(const std::vector<float>& x, size_t from, float threshold)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs(x[i]) > threshold)
            return i;
    return x.size();
}

struct ShiftCase
{
    int semitones;
};

class TransposeShift : public ::testing::TestWithParam<ShiftCase>
{
};

TEST_P(TransposeShift, SineLandsOnTheShiftedPitch)
{
    const int semis = GetParam().semitones;
    auto s = std::make_unique<TransposeShifter>();
    s->prepare(kRate);
    std::vector<float> x(size_t(2.0 * kRate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.3 * std::sin(2.0 * kPi * 220.0 * double(i) / kRate));
    const auto y = run(*s, x, float(semis));
    const double expected = 220.0 * std::pow(2.0, semis / 12.0);
    const double f =
        test::strongestFrequency(y, size_t(0.5 * kRate), size_t(kRate), expected * 0.94, expected * 1.06, kRate);
    EXPECT_NEAR(test::cents(f, expected), 0.0, 5.0) << f;
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_P(TransposeShift, PluckedPhraseLandsOnTheShiftedPitches)
{
    const int semis = GetParam().semitones;
    auto s = std::make_unique<TransposeShifter>();
    s->prepare(kRate);
    const double notes[] = { 110.0, 146.83, 196.0 };
    const size_t lead = size_t(0.3 * kRate), noteLength = size_t(0.6 * kRate);
    std::vector<float> x(lead + 3 * noteLength + size_t(0.1 * kRate));
    for (int k = 0; k < 3; ++k)
        addPluck(x, lead + size_t(k) * noteLength, noteLength, notes[k], 0.4f);
    const auto y = run(*s, x, float(semis));
    for (int k = 0; k < 3; ++k)
    {
        const double expected = notes[k] * std::pow(2.0, semis / 12.0);
        const size_t from = lead + size_t(k) * noteLength + size_t(s->latency()) + size_t(0.08 * kRate);
        const double f =
            test::strongestFrequency(y, from, size_t(0.4 * kRate), expected * 0.95, expected * 1.05, kRate);
        EXPECT_NEAR(test::cents(f, expected), 0.0, 5.0) << "note " << k << ": " << f;
    }
}

// The attack comes out the reported latency after it went in. The new grain is anchored 1 ms
// before the attack was detected and plays from there at the shifted speed, so a down-shift's
// rise lands up to that 1 ms times (1/ratio - 1) later; an up-shift's never later.
TEST_P(TransposeShift, AttackArrivesAfterTheReportedLatency)
{
    const int semis = GetParam().semitones;
    auto s = std::make_unique<TransposeShifter>();
    s->prepare(kRate);
    EXPECT_EQ(s->latency(), 288);
    std::vector<float> x(size_t(1.0 * kRate));
    const size_t pluckAt = size_t(0.5 * kRate);
    for (size_t i = 0; i < pluckAt; ++i) // a quiet tone before, so the shifter has settled
        x[i] = float(0.001 * std::sin(2.0 * kPi * 200.0 * double(i) / kRate));
    addPluck(x, pluckAt, size_t(0.4 * kRate), 146.83, 0.5f);
    const auto y = run(*s, x, float(semis));
    const size_t in = firstAbove(x, pluckAt - 10, 0.05f);
    const size_t out = firstAbove(y, pluckAt - 10, 0.05f);
    const double measured = double(out) - double(in);
    const double ratio = std::pow(2.0, semis / 12.0);
    const double stretch = std::max(0.0, 0.001 * kRate * (1.0 / ratio - 1.0));
    EXPECT_GE(measured, double(s->latency()) - 0.0005 * kRate);
    EXPECT_LE(measured, double(s->latency()) + stretch + 0.0005 * kRate) << "measured " << measured;
}

TEST_P(TransposeShift, SilenceStaysSilent)
{
    auto s = std::make_unique<TransposeShifter>();
    s->prepare(kRate);
    const auto y = run(*s, std::vector<float>(size_t(0.5 * kRate), 0.0f), float(GetParam().semitones));
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(s->isActive());
}

INSTANTIATE_TEST_SUITE_P(Semitones, TransposeShift, ::testing::Values(ShiftCase { -12 }, ShiftCase { 7 }),
                         [](const auto& info) {
                             return info.param.semitones < 0 ? "Down" + std::to_string(-info.param.semitones)
                                                             : "Up" + std::to_string(info.param.semitones);
                         });

// Other device rates: the rings, the latency and the splice search scale with the rate.
TEST(TransposeShifter, OtherRates)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        auto s = std::make_unique<TransposeShifter>();
        s->prepare(rate);
        EXPECT_EQ(s->latency(), int(std::lround(0.006 * rate)));
        std::vector<float> x(size_t(1.5 * rate));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(0.3 * std::sin(2.0 * kPi * 196.0 * double(i) / rate));
        for (float semis : { -12.0f, 7.0f })
        {
            s->prepare(rate);
            std::vector<float> y = x;
            for (size_t i = 0; i < y.size(); i += 256)
                s->process(y.data() + i, int(std::min<size_t>(256, y.size() - i)), semis);
            const double expected = 196.0 * std::pow(2.0, semis / 12.0);
            const double f = test::strongestFrequency(y, size_t(0.4 * rate), size_t(0.9 * rate), expected * 0.95,
                                                      expected * 1.05, rate);
            EXPECT_NEAR(test::cents(f, expected), 0.0, 5.0) << rate << " / " << semis;
        }
    }
}

TEST(TransposeShifter, AtZeroTheSignalIsUntouched)
{
    auto s = std::make_unique<TransposeShifter>();
    s->prepare(kRate);
    std::vector<float> x(4800);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(0.01 * double(i)));
    const auto y = run(*s, x, 0.0f);
    EXPECT_EQ(y, x);
    EXPECT_FALSE(s->isActive());
}

// Back to 0: the ratio glides home, then the blend falls and the shifter goes idle, after
// which the input passes bit for bit.
TEST(TransposeShifter, ReturnToZeroGoesIdle)
{
    auto s = std::make_unique<TransposeShifter>();
    s->prepare(kRate);
    std::vector<float> x(size_t(0.3 * kRate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.2 * std::sin(2.0 * kPi * 330.0 * double(i) / kRate));
    run(*s, x, -5.0f);
    EXPECT_TRUE(s->isActive());
    EXPECT_GT(s->formantWeight(), 0.99f) << "the formant path is in from the first sample of a down-shift";
    run(*s, std::vector<float>(size_t(1.0 * kRate), 0.1f), 0.0f);
    EXPECT_FALSE(s->isActive());
    const auto y = run(*s, x, 0.0f);
    EXPECT_EQ(y, x);
}

TEST(TransposeShifter, InterpolatorRowsHaveUnitGainAndStopAboveTheirCutoff)
{
    auto s = std::make_unique<TransposeShifter>();
    s->prepare(kRate);
    for (int filter : { 0, 7, 12 })
        for (int phase : { 0, 64, 128 })
        {
            const float* row = s->interpolatorRow(filter, phase);
            double sum = 0.0;
            for (int j = 0; j < TransposeShifter::numTaps; ++j)
                sum += row[j];
            EXPECT_NEAR(sum, 1.0, 1e-5);
        }
    // Filter 7: cutoff min(0.5, 0.5 / 2^(7/12)) - 0.045 of the rate, about 0.289.
    const auto gainAt = [&](int filter, double f) {
        const float* row = s->interpolatorRow(filter, 0);
        double re = 0.0, im = 0.0;
        for (int j = 0; j < TransposeShifter::numTaps; ++j)
        {
            re += row[j] * std::cos(2.0 * kPi * f * j);
            im += row[j] * std::sin(2.0 * kPi * f * j);
        }
        return std::hypot(re, im);
    };
    EXPECT_NEAR(gainAt(7, 0.2), 1.0, 0.01);
    EXPECT_LT(gainAt(7, 0.36), 0.01);
    EXPECT_NEAR(gainAt(0, 0.4), 1.0, 0.02);
}

TEST(TransposeShifterAnalysis, SilentHistoryGivesZeroReflectionCoefficients)
{
    auto s = std::make_unique<TransposeShifter>();
    s->prepare(kRate);
    for (int i = 0; i < 4000; ++i)
        s->feedHistory(0.0f);
    float k[16];
    std::fill(k, k + 16, 1.0f);
    s->analyseLpc(s->counter() - 1, k);
    for (float v : k)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(s->lpcWindowLength(), 1022);
    EXPECT_EQ(s->lpcHopLength(), 128);
    EXPECT_EQ(s->lpcFrameCount(), 8192 / 128 + 4);
    const double x = 2.0 * kPi * 180.0 * 16.0 / kRate;
    EXPECT_NEAR(s->lagWindowTable()[16], std::exp(-0.5 * x * x), 1e-15);
}

// A first-order autoregressive input x[n] = 0.9 x[n-1] + e has reflection coefficient -0.9
// at the first stage (after the pre-emphasis is undone by feeding its inverse) and little after.
TEST(TransposeShifterAnalysis, ReflectionCoefficientsOfAKnownProcess)
{
    auto s = std::make_unique<TransposeShifter>();
    s->prepare(kRate);
    // Pre-emphasis is (1 - 0.7 z^-1)^2; feeding its inverse filter's output of an AR(1) process
    // leaves the AR(1) process in the pre-emphasised ring.
    uint32_t seed = 12345;
    double ar = 0.0, y1 = 0.0, y2 = 0.0;
    for (int i = 0; i < 6000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double e = (double(seed >> 8) / double(1 << 24)) - 0.5;
        ar = 0.9 * ar + e;
        const double y = ar + 1.4 * y1 - 0.49 * y2; // inverse of (1 - 0.7 z^-1)^2
        y2 = y1;
        y1 = y;
        s->feedHistory(float(y * 0.01));
    }
    float k[16];
    s->analyseLpc(s->counter() - 1, k);
    EXPECT_NEAR(k[0], -0.9f, 0.05f);
    for (int i = 2; i < 16; ++i)
        EXPECT_LT(std::abs(k[i]), 0.2f) << i;
}

// A pure sine: the search lands on a whole number of periods nearest the preferred offset and
// the refinement moves it by at most half a sample; an answer on the range's edge is no peak.
TEST(TransposeShifterAnalysis, SpliceSearchOnASine)
{
    auto s = std::make_unique<TransposeShifter>();
    s->prepare(kRate);
    const double period = kRate / 200.0; // 240 samples
    for (int i = 0; i < 8000; ++i)
        s->feedHistory(float(0.5 * std::sin(2.0 * kPi * double(i) / period)));
    const double grain = double(s->counter()) - 3000.0;
    double score = 0.0;
    const double offset = s->findSplice(grain, +1, 100.0, 1000.0, 470.0, score, false);
    EXPECT_NEAR(offset, 2.0 * period, 0.6);
    EXPECT_TRUE(s->spliceFound);
    EXPECT_GT(score, 0.99);

    const double back = s->findSplice(grain, -1, 100.0, 1000.0, 700.0, score, false);
    EXPECT_NEAR(back, 3.0 * period, 0.6);

    s->findSplice(grain, +1, 100.0, 200.0, 200.0, score, false);
    EXPECT_FALSE(s->spliceFound) << "best offset on the edge of the range";

    const double coarse = s->findSplice(grain, +1, 100.0, 1000.0, 470.0, score, true);
    EXPECT_NEAR(coarse, 2.0 * period, 4.0);
}

} // namespace
} // namespace virn
