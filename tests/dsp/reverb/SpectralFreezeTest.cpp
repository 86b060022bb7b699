#include "dsp/reverb/SpectralFreeze.h"

#include "ReverbMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using virn::dsp::SpectralFreeze;
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;
} // namespace

// The history is filled from a Hann-windowed sine analysed apart from the code under test; the
// frozen output keeps the sine's frequency and level for as long as frames are rendered.
TEST(SpectralFreeze, HoldsACapturedSpectrum)
{
    SpectralFreeze freeze;
    freeze.prepare(rate);
    EXPECT_EQ(freeze.bitReverse[1], 2048);
    EXPECT_EQ(freeze.bitReverse[4095], 4095);

    const double hz = 1000.0;
    const double amplitude = 0.4;
    // Analysis of a 4096-sample Hann frame of the sine: magnitude and phase per bin, and the
    // phase advance over one 1024-sample hop.
    for (auto& c : freeze.channels)
    {
        std::vector<float> power(2049), phase(2049), advance(2049);
        for (int k = 0; k < 2049; ++k)
        {
            std::complex<double> s;
            for (int i = 0; i < 4096; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos(2.0 * pi * i / 4096.0);
                s += amplitude * std::sin(2.0 * pi * hz * i / rate) * w * std::polar(1.0, -2.0 * pi * k * i / 4096.0);
            }
            power[size_t(k)] = float(std::norm(s));
            phase[size_t(k)] = float(std::arg(s));
            advance[size_t(k)] = float(2.0 * pi * hz * 1024.0 / rate);
        }
        for (auto& h : c.history)
            h = power;
        c.latestPhase = phase;
        c.phaseAdvance = advance;
        c.capture();
        c.readIndex = 3072;
        c.writePos = 0;
        std::fill(c.freezeRing.begin(), c.freezeRing.end(), 0.0f);
    }
    for (int i = 0; i < 4; ++i)
        freeze.renderFrame();

    std::vector<float> out;
    for (int hop = 0; hop < 200; ++hop) // about 4.3 s
    {
        for (int i = 0; i < 1024; ++i)
        {
            auto& c = freeze.channels[0];
            out.push_back(c.freezeRing[size_t(c.readIndex)]);
            c.freezeRing[size_t(c.readIndex)] = 0.0f;
            c.readIndex = (c.readIndex + 1) % 8192;
        }
        freeze.renderFrame();
    }
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    for (size_t start : { size_t(0), out.size() / 2, out.size() - 16384 })
    {
        SCOPED_TRACE(start);
        const std::vector<float> part(out.begin() + long(start), out.begin() + long(start) + 16384);
        EXPECT_NEAR(virn::test::peakFrequency(part, rate, 200.0, 4000.0), hz, 3.0);
        // 0.92 x 1.05 of the captured level, within the +-12 % shimmer
        const double level = virn::test::rms(part, 0, part.size()) * std::sqrt(2.0);
        EXPECT_GT(level, amplitude * 0.966 * 0.8);
        EXPECT_LT(level, amplitude * 0.966 * 1.2);
    }
}
