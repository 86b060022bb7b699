#include "dsp/convolution/SincResampler.h"
#include "engines/capture/ResampleLatency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using virn::SincResampler;

// Reference kernel straight from its definition, in double precision.
double referenceI0(double z)
{
    double sum = 0.0, term = 1.0;
    for (int k = 0; k < 60; ++k)
    {
        if (k > 0)
            term *= (z / 2.0) / k;
        sum += term * term;
    }
    return sum;
}

double referenceKernel(double x, double c)
{
    const double s = std::abs(x) < 1e-9 ? c : std::sin(M_PI * c * x) / (M_PI * x);
    const double r = x / 32.0;
    const double w = std::abs(r) <= 1.0 ? referenceI0(9.5 * std::sqrt(1.0 - r * r)) / referenceI0(9.5) : 0.0;
    return s * w;
}

TEST(SincResampler, PrepareBuildsTheKaiserWindowedSincTable)
{
    SincResampler r;
    r.prepare(48000.0, 48000.0, 256);
    ASSERT_EQ(r.table.size(), 32770u);
    EXPECT_DOUBLE_EQ(r.ratio, 1.0);
    EXPECT_NEAR(r.table[16384], 0.94, 1e-6);
    EXPECT_NEAR(r.table[16896], 0.0594, 5e-4);
    EXPECT_NEAR(r.table[0], 1.41e-6, 0.02e-6);
    EXPECT_NEAR(r.table[32768], 1.41e-6, 0.02e-6);
    EXPECT_EQ(r.table[32769], 0.0f);
    EXPECT_NEAR(referenceI0(9.5), 1753.4809905273223, 1e-9);
    for (int k = 0; k < 32770; k += 97)
        EXPECT_NEAR(r.table[static_cast<size_t>(k)], referenceKernel(k / 512.0 - 32.0, 0.94), 2e-7) << k;

    // Converting down lowers the cutoff in proportion; converting up keeps 0.94.
    r.prepare(96000.0, 48000.0, 64);
    EXPECT_DOUBLE_EQ(r.ratio, 2.0);
    EXPECT_NEAR(r.table[16384], 0.47, 1e-6);
    r.prepare(44100.0, 48000.0, 64);
    EXPECT_NEAR(r.table[16384], 0.94, 1e-6);
}

TEST(SincResampler, PrepareDiscardsEverythingHeldBefore)
{
    SincResampler r;
    r.prepare(44100.0, 48000.0, 100);
    std::vector<float> in(100, 0.7f), out(200);
    r.process(in.data(), 100, out.data(), 200);
    r.prepare(44100.0, 48000.0, 300);
    EXPECT_EQ(r.history.size(), 436u);
    EXPECT_EQ(r.fill, 64);
    EXPECT_DOUBLE_EQ(r.position, 32.0);
    for (float v : r.history)
        ASSERT_EQ(v, 0.0f);
}

TEST(SincResampler, ZeroOutputRoomStillTakesTheInput)
{
    SincResampler r;
    r.prepare(48000.0, 44100.0, 64);
    std::vector<float> in(64, 1.0f);
    EXPECT_EQ(r.process(in.data(), 64, nullptr, 0), 0);
    EXPECT_EQ(r.fill, 128);
    // Input beyond the free history is dropped, never written past the buffer.
    std::vector<float> big(1000, 1.0f);
    r.process(big.data(), 1000, nullptr, 0);
    EXPECT_EQ(r.fill, static_cast<int>(r.history.size()));
}

struct ToneFit
{
    double amplitude, frequency;
};

// Least-squares amplitude at a known frequency, and the frequency from the phase drift
// between the two halves of the signal.
ToneFit fitTone(const std::vector<float>& y, double rate, double guess)
{
    const auto phasor = [&](size_t from, size_t to) {
        double re = 0.0, im = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            re += y[i] * std::cos(2.0 * M_PI * guess * i / rate);
            im -= y[i] * std::sin(2.0 * M_PI * guess * i / rate);
        }
        return std::pair { re, im };
    };
    const size_t half = y.size() / 2;
    const auto [r1, i1] = phasor(0, half);
    const auto [r2, i2] = phasor(half, 2 * half);
    double drift = std::atan2(i2, r2) - std::atan2(i1, r1);
    while (drift > M_PI)
        drift -= 2 * M_PI;
    while (drift < -M_PI)
        drift += 2 * M_PI;
    const double frequency = guess + drift * rate / (2.0 * M_PI * half);
    const double amplitude = 2.0 * std::hypot(r1 + r2, i1 + i2) / (2.0 * half);
    return { amplitude, frequency };
}

TEST(SincResampler, SineComesOutAtItsFrequencyAndLevel)
{
    struct Case
    {
        double in, out, tone;
    };
    for (const Case c : { Case { 48000, 44100, 1000 }, Case { 44100, 48000, 3000 }, Case { 48000, 96000, 440 },
                          Case { 96000, 48000, 5000 } })
    {
        SincResampler r;
        const int block = 256;
        r.prepare(c.in, c.out, block);
        std::vector<float> in(block), out(1024), collected;
        long n = 0;
        for (int b = 0; b < 200; ++b)
        {
            for (int i = 0; i < block; ++i, ++n)
                in[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * c.tone * n / c.in));
            const int made = r.process(in.data(), block, out.data(), static_cast<int>(out.size()));
            collected.insert(collected.end(), out.begin(), out.begin() + made);
        }
        // Output count follows the rate ratio.
        EXPECT_NEAR(static_cast<double>(collected.size()), n * c.out / c.in, 40.0);
        const std::vector<float> settled(collected.begin() + 2000, collected.end());
        const auto fit = fitTone(settled, c.out, c.tone);
        EXPECT_NEAR(fit.frequency, c.tone, 0.01) << c.in << " -> " << c.out;
        EXPECT_NEAR(20.0 * std::log10(fit.amplitude / 0.5), 0.0, 0.05) << c.in << " -> " << c.out;
    }
}

TEST(ResampleLatency, RoundTripDelayIsMeasuredOncePerRatePair)
{
    EXPECT_EQ(virn::measureResampleLatency(48000.0, 48000.9), 0);
    EXPECT_EQ(virn::measureResampleLatency(48000.0, 48001.0), 0);
    const int up = virn::measureResampleLatency(44100.0, 48000.0);
    const int down = virn::measureResampleLatency(48000.0, 44100.0);
    // Each converter delays by 32 of its own input samples; the four leading samples of
    // silence come on top.
    const auto expected = [](double a, double b) { return 4.0 + 32.0 + 32.0 * a / b; };
    EXPECT_NEAR(up, expected(44100, 48000), 1.5);
    EXPECT_NEAR(down, expected(48000, 44100), 1.5);
    EXPECT_NE(up, down); // two keys, two measurements
    EXPECT_EQ(virn::measureResampleLatency(44100.4, 48000.2), up);
    EXPECT_NEAR(virn::measureResampleLatency(96000.0, 48000.0), expected(96000, 48000), 1.5);
}

// The oversampler's minimum-phase split and combine filters put an impulse's peak 4 samples
// late at 2x and 5 at 4x, at the rate the model runs at (figures of the filter pair designed
// apart from the program); a converted path adds them, at the host's rate, to the conversion's.
TEST(ResampleLatency, TheOversamplerFiltersAddTheirDelayToTheConversions)
{
    EXPECT_EQ(virn::measureCaptureLatency(48000.0, 48000.0, 0), 0);
    EXPECT_EQ(virn::measureCaptureLatency(48000.0, 48000.0, 2), 4);
    EXPECT_EQ(virn::measureCaptureLatency(48000.0, 48000.0, 4), 5);
    EXPECT_EQ(virn::measureCaptureLatency(48000.0, 48000.4, 4), 5);
    for (const double host : { 44100.0, 96000.0, 192000.0 })
    {
        const int converted = virn::measureResampleLatency(host, 48000.0);
        EXPECT_EQ(virn::measureCaptureLatency(host, 48000.0, 0), converted) << host;
        for (const auto& [factor, delay] : { std::pair { 2, 4.0 }, std::pair { 4, 5.0 } })
            EXPECT_NEAR(virn::measureCaptureLatency(host, 48000.0, factor) - converted, delay * host / 48000.0, 1.5)
                << host << " at " << factor << "x";
    }
}

} // namespace
