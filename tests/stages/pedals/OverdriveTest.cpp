#include "stages/pedals/Overdrive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;

double rmsDb(const std::vector<float>& x, size_t from)
{
    double e = 0;
    for (size_t i = from; i < x.size(); ++i)
        e += (double)x[i] * x[i];
    return 10.0 * std::log10(e / (double)(x.size() - from));
}

std::vector<float> sine(double hz, float amplitude, size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * (float)std::sin(2.0 * M_PI * hz * (double)i / rate);
    return v;
}

// Analogue second-order magnitudes, the prototypes the pedal's sections stand for.
double highPassDb(double f, double fc, double q)
{
    const std::complex<double> s(0.0, f / fc);
    return 20.0 * std::log10(std::abs(s * s / (s * s + s / q + 1.0)));
}
double lowPassDb(double f, double fc, double q)
{
    const std::complex<double> s(0.0, f / fc);
    return 20.0 * std::log10(std::abs(1.0 / (s * s + s / q + 1.0)));
}

// The chain's gain for a small signal at the hump's 720 Hz: pre-gain, hump, tight and tone at
// that frequency, the clipper's slope at its bias, the level.
double smallSignalDb(float drive, float tone, float level, float tight)
{
    const double z = std::pow(drive, 1.6);
    const double bias = 0.12 + std::max(drive - 0.7, 0.0) * 0.33 / 0.3;
    const double slope = 1.0 - std::tanh(bias) * std::tanh(bias);
    return (36.0 * z + 6.0) + (3.0 + 7.0 * z) + highPassDb(720.0, 80.0 * std::pow(3.125, tight), 0.6)
           + lowPassDb(720.0, 900.0 * std::pow(10.0, 0.95 * tone), 0.6) + 20.0 * std::log10(slope)
           + (30.0 * level - 24.0);
}
} // namespace

// Small signals see the designed gain at every drive; loud ones are clipped, so the output
// grows far less than the input: the transfer curve at a few drives.
TEST(Overdrive, TransferCurveAtAFewDrives)
{
    for (const float drive : { 0.0f, 0.3f, 0.688f, 1.0f })
    {
        Overdrive od;
        od.prepare(rate);
        const float tone = 1.0f, level = 0.5f, tight = 0.0f;
        // Small enough that the pre-gain keeps the clipper near its slope at the bias.
        const float small = 1e-4f * std::pow(10.0f, -(36.0f * std::pow(drive, 1.6f)) / 20.0f);
        auto x = sine(720.0, small, 24000);
        od.process(x.data(), (int)x.size(), drive, tone, level, tight);
        const double gain = rmsDb(x, 12000) - (20.0 * std::log10(small) - 3.0103);
        EXPECT_NEAR(gain, smallSignalDb(drive, tone, level, tight), 0.3) << "drive " << drive;

        Overdrive softer, harder;
        softer.prepare(rate);
        harder.prepare(rate);
        auto a = sine(720.0, 0.3f, 24000), b = sine(720.0, 0.6f, 24000);
        softer.process(a.data(), (int)a.size(), drive, tone, level, tight);
        harder.process(b.data(), (int)b.size(), drive, tone, level, tight);
        EXPECT_LT(rmsDb(b, 12000) - rmsDb(a, 12000), drive > 0.0f ? 3.0 : 5.0) << "drive " << drive;
        EXPECT_LT(rmsDb(a, 12000), 20.0 * std::log10(std::pow(10.0, (30.0 * level - 24.0) / 20.0) * 2.0))
            << "drive " << drive;
    }
}

TEST(Overdrive, SilenceStaysSilent)
{
    Overdrive od;
    od.prepare(rate);
    std::vector<float> x(48000, 0.0f);
    od.process(x.data(), (int)x.size(), 1.0f, 0.5f, 1.0f, 0.5f);
    for (float v : x)
        ASSERT_EQ(v, 0.0f);
}

// With the level compensation at drive 0.5 the output is 0.85 x 11.61 + 0.7 = 10.57 dB lower;
// between table points the tables are interpolated (drive 0.55: A 13.175, B 1.05).
TEST(Overdrive, LevelCompensation)
{
    Overdrive od;
    od.levelComp = true;
    EXPECT_NEAR(20.0f * std::log10(od.compensationFor(0.5f)), -10.5685f, 1e-3f);
    EXPECT_NEAR(20.0f * std::log10(od.compensationFor(0.55f)), -(0.85f * 13.175f + 1.05f), 1e-3f);
    EXPECT_EQ(od.compensationFor(0.0f), 1.0f);

    auto levelWith = [](bool comp) {
        Overdrive d;
        d.prepare(rate);
        d.levelComp = comp;
        auto x = sine(440.0, 0.2f, 24000);
        d.process(x.data(), (int)x.size(), 0.5f, 0.5f, 0.5f, 0.5f);
        return rmsDb(x, 12000);
    };
    EXPECT_NEAR(levelWith(true) - levelWith(false), -10.5685, 0.01);
}

// Moving the tight knob from 0 to 1 glides the high-pass from 80 to 250 Hz block by block
// (30 ms time constant); the switch-on reset starts from the knobs again without glides.
TEST(Overdrive, TightGlideAndReset)
{
    Overdrive od;
    od.prepare(rate);
    std::vector<float> x(128, 0.0f);
    od.process(x.data(), 128, 0.5f, 0.5f, 0.5f, 0.0f);
    EXPECT_NEAR(od.lastTightHz, 80.0f, 1e-3f);
    for (int b = 0; b < 11; ++b) // 11 blocks of 128 at 48 kHz: 29.3 ms
        od.process(x.data(), 128, 0.5f, 0.5f, 0.5f, 1.0f);
    const float expected = 1.0f - std::exp(-11.0f * 128.0f / (0.03f * 48000.0f));
    EXPECT_NEAR(od.tightSmoothed, expected, 1e-3f);
    od.resetState();
    od.process(x.data(), 128, 0.9f, 0.5f, 0.5f, 1.0f);
    EXPECT_NEAR(od.tightSmoothed, 1.0f, 1e-6f);
    EXPECT_NEAR(od.drive, 0.9f, 1e-6f);
}

// Above 0.7 the drive also moves the clipper's bias. Turning it there while a note rings, by a
// host step or a slow turn, must stay a smooth change of tone: no sample may stand out above
// what the pedal plays steadily at either end of the move, whatever the note's phase.
TEST(Overdrive, DriveMovesAboveTheBiasPointDoNotSpike)
{
    struct Move
    {
        const char* name;
        float from, to;
        int rampSamples; // 0: a step
    };
    const Move moves[] = {
        { "step up", 0.7f, 1.0f, 0 },
        { "step down", 1.0f, 0.75f, 0 },
        { "slow turn", 0.5f, 1.0f, 14400 },
    };
    constexpr int blockSize = 64, moveAt = 12032, length = 36032;
    // The loudest sample from the move on, with the drive of each block given by its start.
    auto peakAfterMove = [&](int phase, auto driveAt) {
        Overdrive od;
        od.prepare(rate);
        std::vector<float> x(length);
        for (int i = 0; i < length; ++i)
            x[(size_t)i] = 0.3f * (float)std::sin(2.0 * M_PI * 110.0 * i / rate + phase * 0.26);
        for (int at = 0; at < length; at += blockSize)
            od.process(x.data() + at, blockSize, driveAt(at), 0.5f, 0.5f, 0.5f);
        float p = 0.0f;
        for (int i = moveAt; i < length; ++i)
            p = std::max(p, std::abs(x[(size_t)i]));
        return p;
    };
    for (const auto& move : moves)
    {
        float steady = 0.0f, moving = 0.0f;
        for (int phase = 0; phase < 24; ++phase)
        {
            steady = std::max({ steady, peakAfterMove(phase, [&](int) { return move.from; }),
                                peakAfterMove(phase, [&](int) { return move.to; }) });
            moving = std::max(moving, peakAfterMove(phase, [&](int at) {
                                  const float t = move.rampSamples > 0
                                                      ? std::clamp((float)(at - moveAt) / move.rampSamples, 0.0f, 1.0f)
                                                      : (at < moveAt ? 0.0f : 1.0f);
                                  return move.from + (move.to - move.from) * t;
                              }));
        }
        EXPECT_LT(moving, 1.25f * steady) << move.name << ": steady peak " << steady;
    }
}

// The switch-on reset leaves the pedal as a freshly prepared one would be: the same knobs and
// the same quiet passage give the same output, with no spike out of what it played before.
TEST(Overdrive, ResetPlaysLikeAFreshPedal)
{
    for (const float drive : { 0.5f, 1.0f })
        for (const float amplitude : { 1e-4f, 1e-2f })
        {
            std::vector<float> quiet(4800);
            for (size_t i = 0; i < quiet.size(); ++i)
                quiet[i] = amplitude * (float)std::sin(2.0 * M_PI * 110.0 * (double)i / rate + 1.0);
            Overdrive fresh, reset;
            fresh.prepare(rate);
            reset.prepare(rate);
            auto before = sine(110.0, 0.3f, 4800);
            reset.process(before.data(), (int)before.size(), drive, 0.5f, 0.5f, 0.5f);
            reset.resetState();
            auto a = quiet, b = quiet;
            fresh.process(a.data(), (int)a.size(), drive, 0.5f, 0.5f, 0.5f);
            reset.process(b.data(), (int)b.size(), drive, 0.5f, 0.5f, 0.5f);
            float peak = 0.0f, worst = 0.0f;
            for (size_t i = 0; i < a.size(); ++i)
            {
                peak = std::max(peak, std::abs(a[i]));
                worst = std::max(worst, std::abs(b[i] - a[i]));
            }
            EXPECT_LT(worst, 1e-3f * peak) << "drive " << drive << ", amplitude " << amplitude << ", peak " << peak;
        }
}
