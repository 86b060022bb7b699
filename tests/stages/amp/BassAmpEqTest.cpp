#include "stages/amp/BassAmpEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace virn::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;

double sectionDb(const Biquad& q, double f, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * f / rate);
    const auto h = (q.b0 + q.b1 * z1 + q.b2 * z1 * z1) / (1.0 + q.a1 * z1 + q.a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}
} // namespace

TEST(BassAmpEq, ResetIsFlatWhateverTheMiddleFrequency)
{
    for (const float middle : { 220.0f, 3000.0f, 47000.0f })
    {
        BassAmpEq eq;
        eq.sampleRate = 96000.0;
        for (int i = 0; i < BassAmpEq::numSections; ++i)
            eq.currentDb[i] = 9.0f;
        eq.sections[3].s1 = 0.5;
        eq.middleFreq = middle;
        eq.reset();
        EXPECT_FALSE(eq.designed);
        for (const auto& s : eq.sections)
        {
            EXPECT_EQ(s.s1, 0.0);
            for (const double f : { 30.0, 500.0, 4000.0, 20000.0 })
                EXPECT_NEAR(sectionDb(s, f, 96000.0), 0.0, 1e-9);
        }
    }
}

// Each section at +6 dB lands on its design: the peaks at their centres (the graphic bands
// limited to 0.4 x rate), the shelves on their plateaus.
TEST(BassAmpEq, SectionDesignsAtSixDecibels)
{
    struct Case
    {
        double rate;
        int index;
        double measureHz, expectedDb, tolerance;
    };
    const Case cases[] = {
        { 48000, 0, 10, 6, 0.1 },    { 48000, 1, 800, 6, 0.05 },
        { 48000, 2, 20000, 6, 0.3 }, { 48000, 3, 5, 6, 0.2 },
        { 48000, 4, 500, 6, 0.05 },  { 96000, 5, 40000, 6, 0.3 },
        { 48000, 6, 33, 6, 0.05 },   { 48000, 14, 8000, 6, 0.1 },
        { 16000, 14, 6400, 6, 0.4 }, // 0.4 x rate, where the matched peak is a little low
        { 96000, 2, 40000, 6, 0.3 },
    };
    for (const auto& c : cases)
    {
        BassAmpEq eq;
        eq.sampleRate = c.rate;
        eq.reset();
        eq.middleFreq = 800.0f;
        eq.currentDb[c.index] = 6.0f;
        eq.designSection(c.index);
        EXPECT_NEAR(sectionDb(eq.sections[c.index], c.measureHz, c.rate), c.expectedDb, c.tolerance)
            << "section " << c.index << " at " << c.rate;
    }
    // The top band at a 16 kHz rate peaks at 0.4 x rate.
    BassAmpEq low;
    low.sampleRate = 16000.0;
    low.reset();
    low.currentDb[14] = 6.0f;
    low.designSection(14);
    const double at = sectionDb(low.sections[14], 6400.0, 16000.0);
    EXPECT_GT(at, sectionDb(low.sections[14], 5600.0, 16000.0));
    EXPECT_GT(at, sectionDb(low.sections[14], 7200.0, 16000.0));

    // Out-of-range indices are ignored.
    BassAmpEq eq;
    eq.reset();
    eq.designSection(-1);
    eq.designSection(15);
}
