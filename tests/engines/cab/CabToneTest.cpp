/*
 * Checks how microphone settings become filters and how those filters are baked into an impulse
 * response. MicTone decides whether a setting changes anything, designEq turns the equaliser part
 * into biquad sections, and bakeTone renders the whole tone into a new buffer. The baking tests
 * mostly feed a unit impulse, so the output's spectrum is the filter response itself. That is
 * compared with analogue formulas written out here, which keeps the expected values independent of
 * the digital filter design.
 */
#include "engines/cab/MicTone.h"
#include "engines/cab/ToneBaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace virn;

namespace
{
// Measures channel 0 alone, which is enough for the mono buffers passed to it.
double magnitudeDb(const juce::AudioBuffer<float>& x, double rate, double hz)
{
    std::complex<double> s = 0.0;
    const float* d = x.getReadPointer(0);
    for (int i = 0; i < x.getNumSamples(); ++i)
        s += (double)d[i] * std::polar(1.0, -2.0 * M_PI * hz * i / rate);
    return 20.0 * std::log10(std::abs(s) + 1e-30);
}

juce::AudioBuffer<float> impulse(int n, int channels = 1)
{
    juce::AudioBuffer<float> b(channels, n);
    b.clear();
    for (int c = 0; c < channels; ++c)
        b.setSample(c, 0, 1.0f);
    return b;
}

// Analogue high shelf of the cookbook family (s in Hz): A (s^2 + sqrt(A) f0/Q s + A f0^2) ...
double analogueHighShelfDb(double hz, double f0, double gainDb, double slope)
{
    // Dividing by 40 makes a the square root of the linear gain. The shelf is then 0 dB at DC,
    // half the gain in dB at f0 and the full gain far above it.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double invQ = std::sqrt((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
    const std::complex<double> s(0.0, hz / f0);
    const auto h = a * (a * s * s + std::sqrt(a) * invQ * s + 1.0) / (s * s + std::sqrt(a) * invQ * s + a);
    return 20.0 * std::log10(std::abs(h));
}

double analoguePeakDb(double hz, double f0, double q, double gainDb)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const std::complex<double> s(0.0, hz / f0);
    // At f0 the s * s and 1 terms cancel, leaving (a / q) / (1 / (a * q)) = a * a, the full gain.
    // Far from f0 the ratio tends to 1.
    const auto h = (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
    return 20.0 * std::log10(std::abs(h));
}
} // namespace

TEST(CabMicTone, NeutralAndSameTone)
{
    MicTone t;
    EXPECT_TRUE(t.isNeutral());
    // Distance is neutral around 1 inch, with a tolerance that lies between 0.0005 and 0.002.
    t.distance = 1.0005f;
    EXPECT_TRUE(t.isNeutral());
    t.distance = 1.002f;
    EXPECT_FALSE(t.isNeutral());

    MicTone bass;
    bass.speakerSource = -2;
    // A tap of 16 alone would count as a load change, as the load case below shows, but a bass
    // cabinet gets no load shaping.
    bass.ampTapOhms = 16;
    EXPECT_TRUE(bass.isNeutral());

    MicTone a, b;
    // At the default distance of 1 inch the proximity shelf cancels out, so its strength can't be
    // heard and must not count as a different tone.
    b.proximity = 0.9f;
    EXPECT_TRUE(a.sameTone(b));
    // Targets are numbered one above the speaker codes, with 0 for no swap.
    b.speakerTarget = 3; // a swap needs a known source that differs: source 1 -> target 2
    EXPECT_FALSE(a.sameTone(b));
    b.speakerTarget = 2; // target 2 is speaker 1, the source itself: no swap
    EXPECT_TRUE(a.sameTone(b));
    MicTone load = a;
    load.ampTapOhms = 16;
    EXPECT_FALSE(a.sameTone(load));
    MicTone loadBass = load;
    loadBass.speakerSource = -2;
    MicTone plainBass = a;
    plainBass.speakerSource = -2;
    EXPECT_TRUE(loadBass.sameTone(plainBass));
    MicTone otherSpeaker = load;
    otherSpeaker.otherCabSpeaker = 7; // only matters with a second cabinet
    EXPECT_TRUE(load.sameTone(otherSpeaker));
}

TEST(CabMicTone, EqSectionThresholds)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*set)(MicTone&);
        size_t sections;
    };
    // The rows sit on both sides of each limit: a low cut counts by 21 Hz but not at 20.5, a high
    // cut at 19949 Hz but not at 19950, a gain at 0.05 dB but not at 0.04. Bands below their limit
    // must add no section.
    const Case cases[] = {
        { "default", [](MicTone&) {}, 0 },
        { "low cut 20.5", [](MicTone& t) { t.lowCut = 20.5f; }, 0 },
        { "low cut 21", [](MicTone& t) { t.lowCut = 21.0f; }, 1 },
        { "high cut 19950", [](MicTone& t) { t.highCut = 19950.0f; }, 0 },
        { "high cut 19949", [](MicTone& t) { t.highCut = 19949.0f; }, 1 },
        { "low gain 0.04", [](MicTone& t) { t.lowGain = 0.04f; }, 0 },
        { "low gain -0.05", [](MicTone& t) { t.lowGain = -0.05f; }, 1 },
        { "all five",
          [](MicTone& t) {
              t.lowCut = 80;
              t.highCut = 8000;
              t.lowGain = 3;
              t.midGain = -2;
              t.highGain = 4;
          },
          5 },
        { "eq off",
          [](MicTone& t) {
              t.eqOn = false;
              t.lowCut = 80;
              t.midGain = 6;
          },
          0 },
    };
    for (const auto& c : cases)
    {
        MicTone t;
        c.set(t);
        // A fresh vector for each case, so its size counts the sections of this tone alone.
        std::vector<dsp::Biquad> s;
        t.designEq(48000.0, s);
        EXPECT_EQ(s.size(), c.sections) << c.what;
    }
    MicTone flat;
    // micToneMagnitude gives decibels, so a flat tone reads 0 and not 1.
    for (double hz : { 30.0, 1000.0, 15000.0 })
        EXPECT_NEAR(micToneMagnitude(flat, hz), 0.0, 1e-9);
}

TEST(CabMicTone, EqResponseFollowsItsPrototypes)
{
    MicTone t;
    t.midGain = 6.0f;
    t.midFreq = 1000.0f;
    t.midQ = 1.0f;
    t.highGain = -4.0f; // 4500 Hz: above rate/24, the matched shelf
    // The sections run in series, so their responses in dB add up.
    for (double hz : { 300.0, 1000.0, 3000.0, 9000.0 })
        EXPECT_NEAR(micToneMagnitude(t, hz), analoguePeakDb(hz, 1000, 1, 6) + analogueHighShelfDb(hz, 4500, -4, 0.7),
                    0.25)
            << hz;

    MicTone high;
    high.highGain = 6.0f;
    high.highFreq = 30000.0f; // limited to 0.45 x 44100 = 19845 Hz
    std::vector<dsp::Biquad> s;
    high.designEq(44100.0, s);
    ASSERT_EQ(s.size(), 1u);
    MicTone at19845 = high;
    at19845.highFreq = 19845.0f;
    std::vector<dsp::Biquad> s2;
    at19845.designEq(44100.0, s2);
    EXPECT_DOUBLE_EQ(s[0].b0, s2[0].b0);
    EXPECT_DOUBLE_EQ(s[0].a1, s2[0].a1);
}

TEST(CabToneBake, NeutralToneReturnsAnExactCopy)
{
    auto ir = impulse(300, 2);
    // One sample makes the channels differ, so copying channel 0 into both would be noticed.
    ir.setSample(1, 5, 0.25f);
    const auto baked = bakeTone(ir, 48000.0, MicTone {});
    ASSERT_EQ(baked.getNumChannels(), 2);
    ASSERT_EQ(baked.getNumSamples(), 300);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(baked.getSample(c, i), ir.getSample(c, i));

    MicTone nearlyOne;
    nearlyOne.distance = 1.002f;
    const auto grown = bakeTone(ir, 48000.0, nearlyOne);
    EXPECT_EQ(grown.getNumChannels(), 1);
    // As soon as the tone isn't neutral, the result is mono and 1920 samples longer, 40 ms at 48
    // kHz.
    EXPECT_EQ(grown.getNumSamples(), 300 + 1920);
}

TEST(CabToneBake, DistanceShapesBassAndTreble)
{
    const double rate = 48000.0;
    const auto ir = impulse(2400);
    for (float distance : { 0.0f, 12.0f })
    {
        MicTone t;
        t.distance = distance;
        t.proximity = 0.5f;
        const auto baked = bakeTone(ir, rate, t);
        // Independent reference: the first-order shelf (zero fNow, pole fRef) and the
        // distance high shelf at 6.7 kHz, evaluated as analogue prototypes.
        const double dmm = 25.4 * distance;
        // 0.0804 m is the 55 mm offset below plus 25.4 mm, so at 1 inch fNow equals fRef and the
        // shelf is flat. At low frequencies its gain is fNow / fRef: 80.4 / 55 is +3.3 dB at 0
        // inches, 80.4 / 359.8 about -13 dB at 12.
        const double fRef = 0.5 * 343.0 / (2 * M_PI * 0.0804);
        const double fNow = 0.5 * 343.0 / (2 * M_PI * (55.0 + dmm) / 1000.0);
        // Also zero at 1 inch, since 25.4 + 10 = 35.4. Distances under 25 mm are held there, so at
        // 0 inches the shelf is only about -0.05 dB.
        const double g = 2.93 * std::log2((std::max(dmm, 25.0) + 10.0) / 35.4);
        const auto reference = [&](double hz) {
            const std::complex<double> s(0.0, hz);
            return 20.0 * std::log10(std::abs((s + fNow) / (s + fRef))) + analogueHighShelfDb(hz, 6700, g, 0.6);
        };
        // The difference at 1.5 kHz is taken off, so the shape is tested and an overall level
        // change is allowed.
        const double mid = magnitudeDb(baked, rate, 1500.0) - reference(1500.0);
        for (double hz : { 15.0, 60.0, 400.0, 5000.0, 12000.0 })
            EXPECT_NEAR(magnitudeDb(baked, rate, hz) - mid, reference(hz), 0.35) << distance << " in at " << hz;
    }
    // The landmarks: +3.3 dB of bass at 0 inches, about -13 dB at 12, a +9.2 dB treble shelf.
    EXPECT_NEAR(20 * std::log10(80.4 / 55.0), 3.30, 0.01);
    EXPECT_NEAR(2.93 * std::log2(314.8 / 35.4), 9.23, 0.01);
}

TEST(CabToneBake, AngleCutsTheTop)
{
    const double rate = 48000.0;
    const auto ir = impulse(2400);
    struct Case
    {
        float angle;
        double shelf, peak, dip;
    };
    // The angle is held at 90 degrees, so 120 gives the same numbers. The dip grows later than the
    // rest: at 45 degrees it has about 9% of its full depth, the shelf and peak about 48%.
    const Case cases[] = { { 45.0f, -2.553, -3.466, -0.34 },
                           { 90.0f, -5.30, -7.19, -3.60 },
                           { 120.0f, -5.30, -7.19, -3.60 } };
    for (const auto& c : cases)
    {
        MicTone t;
        t.angle = c.angle;
        const auto baked = bakeTone(ir, rate, t);
        for (double hz : { 200.0, 2000.0, 4153.0, 8000.0, 11500.0 })
        {
            const double expected = analogueHighShelfDb(hz, 6500, c.shelf, 0.8) + analoguePeakDb(hz, 11500, 1.5, c.peak)
                                    + analoguePeakDb(hz, 4153, 1.0, c.dip);
            // No offset is removed here, so a change of overall level would fail too.
            EXPECT_NEAR(magnitudeDb(baked, rate, hz), expected, 0.3) << c.angle << " deg at " << hz;
        }
    }
}

TEST(CabToneBake, LoadShapingUsesTheRightSpeaker)
{
    const auto ir = impulse(2400);
    MicTone unknownSource;
    unknownSource.speakerSource = -1;
    unknownSource.speakerTarget = 3; // no swap: the source is unknown
    unknownSource.ampTapOhms = 16;   // but the load mismatch is shaped, with V30's impedance
    MicTone v30 = unknownSource;
    v30.speakerSource = 1;
    v30.speakerTarget = 0;
    const auto a = bakeTone(ir, 48000.0, unknownSource);
    const auto b = bakeTone(ir, 48000.0, v30);
    ASSERT_EQ(a.getNumSamples(), b.getNumSamples());
    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_NEAR(a.getSample(0, i), b.getSample(0, i), 1e-6f);
    // Two unshaped results would also be equal. This shows that the load really raised 101.25 Hz
    // against 400 Hz.
    EXPECT_GT(magnitudeDb(b, 48000.0, 101.25) - magnitudeDb(b, 48000.0, 400.0), 1.5);
}

TEST(CabToneBake, ProximityFactors)
{
    // The comparison is exact, so 0.15 must be returned as a double; rounded through a float it
    // would differ.
    const double expected[] = { 0.5, 0.75, 0.5, 0.5, 0.5, 1.0, 0.15, 0.5, 0.5 };
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ(micProximityFactor(v), expected[v]) << v;
}
