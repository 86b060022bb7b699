// The mic-position shelf measured on an impulse: its response against the analogue high
// shelf (slope 0.8) it is meant to follow, and the limits of the position.
#include "dsp/filters/IrHighShelf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace virn::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;

juce::AudioBuffer<float> shelvedImpulse(double rate, float position, int length = 16384)
{
    juce::AudioBuffer<float> ir(1, length);
    ir.clear();
    ir.setSample(0, 0, 1.0f);
    shelveIrHighs(ir, rate, position);
    return ir;
}

double measuredDb(const juce::AudioBuffer<float>& ir, double f, double rate)
{
    std::complex<double> sum;
    const auto* h = ir.getReadPointer(0);
    for (int n = 0; n < ir.getNumSamples(); ++n)
        sum += double(h[n]) * std::polar(1.0, -2.0 * pi * f * n / rate);
    return 20.0 * std::log10(std::abs(sum));
}

// The analogue high shelf with corner f0, gain g dB and shelf slope s, at frequency f.
double analogueShelfDb(double f, double f0, double gainDb, double slope)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double invQ = std::sqrt((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
    const std::complex<double> s(0.0, f / f0);
    const auto h = a * (a * s * s + std::sqrt(a) * invQ * s + 1.0) / (s * s + std::sqrt(a) * invQ * s + a);
    return 20.0 * std::log10(std::abs(h));
}

// At 44.1 and 48 kHz the shelf is the matched design: it follows the analogue slope-0.8 shelf
// through the band, where a slope of 1 or the bilinear form stray by up to half a decibel.
TEST(IrHighShelf, FollowsTheAnalogueShelfAtTheCommonRates)
{
    for (const double rate : { 44100.0, 48000.0 })
        for (const float position : { 0.0f, 0.5f, 1.0f })
        {
            const auto ir = shelvedImpulse(rate, position);
            const double gainDb = 1.5 - 10.0 * position;
            for (const double f : { 300.0, 1000.0, 2200.0, 4000.0, 8000.0, 12000.0 })
                EXPECT_NEAR(measuredDb(ir, f, rate), analogueShelfDb(f, 2200.0, gainDb, 0.8), 0.05)
                    << rate << " Hz, position " << position << ", at " << f << " Hz";
        }
}

// Above 52.8 kHz the corner lies below a 24th of the rate and the bilinear design plays; up
// to a few kilohertz it still reads the analogue shelf.
TEST(IrHighShelf, TheBilinearDesignAtHighRates)
{
    const auto ir = shelvedImpulse(96000.0, 1.0f);
    for (const double f : { 300.0, 1000.0, 2200.0, 4000.0 })
        EXPECT_NEAR(measuredDb(ir, f, 96000.0), analogueShelfDb(f, 2200.0, -8.5, 0.8), 0.1) << f;
}

TEST(IrHighShelf, PositionIsLimitedToTheMicRange)
{
    for (const auto& [outside, inside] : { std::pair { -1.0f, 0.0f }, std::pair { 2.0f, 1.0f } })
    {
        const auto a = shelvedImpulse(48000.0, outside, 512), b = shelvedImpulse(48000.0, inside, 512);
        for (int n = 0; n < 512; ++n)
            ASSERT_EQ(a.getSample(0, n), b.getSample(0, n)) << outside << " at " << n;
    }
    // The +0 dB point (position 0.15) leaves the response flat.
    const auto flat = shelvedImpulse(48000.0, 0.15f);
    for (const double f : { 100.0, 3000.0, 15000.0 })
        EXPECT_NEAR(measuredDb(flat, f, 48000.0), 0.0, 1e-6) << f;
}

} // namespace
