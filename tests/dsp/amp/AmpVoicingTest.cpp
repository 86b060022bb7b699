#include "dsp/amp/AmpVoicing.h"

#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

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

AmpKnobs knobsFor(int model, float gain = 5.0f)
{
    AmpKnobs k;
    k.model = model;
    k.gain = gain;
    return k;
}

// Runs a sine through a freshly prepared model and returns the output's amplitude at the
// sine's frequency and at its first harmonics, over the last half second.
struct SineResult
{
    double fundamental = 0.0;
    double harmonics = 0.0; // root sum of squares of harmonics 2..6
};

SineResult playSine(const AmpKnobs& k, double f, float amplitude, double rate = 48000.0)
{
    AmpVoicing v;
    v.prepare(rate);
    const int total = static_cast<int>(rate), tail = total / 2;
    std::vector<float> x(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        x[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * pi * f * i / rate));
    for (int i = 0; i < total; i += 256)
        v.process(x.data() + i, std::min(256, total - i), k);
    auto amplitudeAt = [&](double fh) {
        std::complex<double> acc;
        for (int i = total - tail; i < total; ++i)
            acc += static_cast<double>(x[static_cast<size_t>(i)]) * std::polar(1.0, -2.0 * pi * fh * i / rate);
        return 2.0 * std::abs(acc) / tail;
    };
    SineResult r;
    r.fundamental = amplitudeAt(f);
    double sum = 0.0;
    for (int h = 2; h <= 6; ++h)
        sum += std::pow(amplitudeAt(f * h), 2.0);
    r.harmonics = std::sqrt(sum);
    return r;
}
} // namespace

TEST(AmpVoicing, SilenceStaysSilentForEveryModelAndRate)
{
    for (const int model : { 0, 1, 2, 3, -1 })
        for (const double rate : { 44100.0, 96000.0, 192000.0 })
        {
            AmpVoicing v;
            v.prepare(rate);
            AmpKnobs k = knobsFor(model, 10.0f);
            k.bright = true;
            k.master = 10.0f;
            std::vector<float> x(4096, 0.0f);
            v.process(x.data(), 4096, k);
            for (const float s : x)
                ASSERT_EQ(s, 0.0f) << "model " << model << " at " << rate;
        }
}

TEST(AmpVoicing, RedesignsOnlyWhenAKnobChangesOrAPrepareAsks)
{
    AmpVoicing v;
    v.prepare(48000.0);
    std::vector<float> x(64, 0.0f);
    AmpKnobs k = knobsFor(1);
    v.process(x.data(), 64, k);
    v.process(x.data(), 64, k);
    EXPECT_EQ(v.designs, 1);
    k.bright = true;
    v.process(x.data(), 64, k);
    EXPECT_EQ(v.designs, 2);
    v.prepare(96000.0);
    v.process(x.data(), 64, k);
    EXPECT_EQ(v.designs, 3);
    const long before = virn::test::countedAllocations.load();
    {
        virn::test::CountAllocations count;
        k.gain = 7.0f;
        v.process(x.data(), 64, k);
    }
    EXPECT_EQ(virn::test::countedAllocations.load(), before);
}

// Centre knobs: the tone sections' own gains in each model's table, read off the designed
// sections at their corner or centre frequencies.
TEST(AmpVoicing, CentreKnobsGiveEachModelsVoicingOffsets)
{
    struct Case
    {
        int model;
        double midHz, midDb, trebleDb, bassDb;
    };
    const Case cases[] = { { 0, 500, -2.0, 1.0, 0.0 }, { 1, 650, 1.5, 1.0, 0.0 }, { 2, 520, -2.0, 0.0, 1.0 } };
    for (const auto& c : cases)
    {
        AmpVoicing v;
        v.prepare(48000.0);
        float s = 0.0f;
        v.process(&s, 1, knobsFor(c.model));
        EXPECT_NEAR(sectionDb(v.sections[AmpVoicing::midPeak], c.midHz, 48000.0), c.midDb, 0.05) << c.model;
        EXPECT_NEAR(sectionDb(v.sections[AmpVoicing::trebleShelf], 20000.0, 48000.0), c.trebleDb, 0.2) << c.model;
        EXPECT_NEAR(sectionDb(v.sections[AmpVoicing::bassShelf], 10.0, 48000.0), c.bassDb, 0.05) << c.model;
        for (const double f : { 100.0, 3000.0, 12000.0 })
        {
            EXPECT_NEAR(sectionDb(v.sections[AmpVoicing::brightShelf], f, 48000.0), 0.0, 1e-9) << c.model;
            EXPECT_NEAR(sectionDb(v.sections[AmpVoicing::presenceShelf], f, 48000.0), 0.0, 1e-9) << c.model;
            if (c.model == 0)
            {
                EXPECT_NEAR(sectionDb(v.sections[AmpVoicing::voicingPeak], f, 48000.0), 0.0, 1e-9);
            }
        }
    }
}

TEST(AmpVoicing, ModelsOutsideTheListVoiceAsTheThirdModel)
{
    const auto reference = playSine(knobsFor(2), 440.0, 0.2f);
    for (const int model : { 3, -1 })
        EXPECT_DOUBLE_EQ(playSine(knobsFor(model), 440.0, 0.2f).fundamental, reference.fundamental);
}

// At low drive the model is linear, so a knob's effect on a small sine is its section's
// design gain: the mid peak at its centre moves by 8 dB per 5 knob steps on DOVUDO, the bass
// shelf (10 dB per 5 steps) and the treble shelf (10 dB per 5 steps) towards their plateaus.
TEST(AmpVoicing, LowDriveResponseFollowsTheToneKnobs)
{
    auto levelDb = [](float AmpKnobs::*knob, float value, double f) {
        AmpKnobs k = knobsFor(0, 0.0f);
        k.master = 0.0f;
        k.*knob = value;
        return 20.0 * std::log10(playSine(k, f, 1e-3f).fundamental);
    };
    EXPECT_NEAR(levelDb(&AmpKnobs::mid, 10.0f, 500.0) - levelDb(&AmpKnobs::mid, 0.0f, 500.0), 16.0, 0.3);
    EXPECT_NEAR(levelDb(&AmpKnobs::bass, 10.0f, 40.0) - levelDb(&AmpKnobs::bass, 0.0f, 40.0), 20.0, 3.0);
    EXPECT_NEAR(levelDb(&AmpKnobs::treble, 10.0f, 12000.0) - levelDb(&AmpKnobs::treble, 0.0f, 12000.0), 20.0, 3.0);
    // The bright shelf of DOVUDO: +6 dB well above 2.5 kHz, nothing at 100 Hz.
    auto brightDb = [&](double f) {
        AmpKnobs on = knobsFor(0, 0.0f), off = on;
        on.bright = true;
        return 20.0 * std::log10(playSine(on, f, 1e-3f).fundamental / playSine(off, f, 1e-3f).fundamental);
    };
    EXPECT_NEAR(brightDb(100.0), 0.0, 0.1);
    EXPECT_NEAR(brightDb(12000.0), 6.0, 0.8);
}

TEST(AmpVoicing, HarmonicsRiseWithGainForEveryModel)
{
    for (const int model : { 0, 1, 2 })
    {
        double previous = -1.0;
        for (const float gain : { 0.0f, 3.0f, 6.0f, 10.0f })
        {
            const auto r = playSine(knobsFor(model, gain), 220.0, 0.1f);
            const double share = r.harmonics / r.fundamental;
            EXPECT_GT(share, previous) << "model " << model << " gain " << gain;
            previous = share;
        }
        EXPECT_GT(previous, 0.1) << "model " << model << " is not distorting at full gain";
    }
}

// The power stage never exceeds 1/0.6, and below tanh(D) = 0.6 a low master lowers the level.
TEST(AmpVoicing, PowerStageBoundAndLowMaster)
{
    AmpKnobs loud = knobsFor(2, 10.0f);
    loud.master = 10.0f;
    AmpKnobs quiet = loud;
    quiet.master = 0.0f;
    const double full = playSine(loud, 220.0, 1.0f).fundamental;
    EXPECT_LT(playSine(quiet, 220.0, 1.0f).fundamental, 0.8 * full);

    AmpVoicing v;
    v.prepare(48000.0);
    std::vector<float> x(48000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 20.0f * static_cast<float>(std::sin(2.0 * pi * 110.0 * static_cast<double>(i) / 48000.0));
    loud.model = 0;
    v.process(x.data(), static_cast<int>(x.size()), loud);
    float peak = 0.0f;
    for (const float s : x)
        peak = std::max(peak, std::abs(s));
    // The output filters may ring a little above the power stage's bound.
    EXPECT_LT(peak, 1.2589254f / 0.6f * 1.1f);
    EXPECT_GT(peak, 1.0f);
}

TEST(AmpVoicing, InteractionIsLimitedToAQuarterAndFourTimes)
{
    auto play = [](float interaction, float exponent) {
        AmpVoicing v;
        v.prepare(48000.0);
        v.interaction = interaction;
        v.interactionExponent = exponent;
        std::vector<float> x(9600);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.5f * static_cast<float>(std::sin(2.0 * pi * 150.0 * static_cast<double>(i) / 48000.0));
        v.process(x.data(), static_cast<int>(x.size()), knobsFor(1, 6.0f));
        return x;
    };
    EXPECT_EQ(play(0.1f, 0.5f), play(0.25f, 0.5f));
    EXPECT_EQ(play(10.0f, 0.25f), play(4.0f, 0.25f));
    EXPECT_NE(play(4.0f, 0.5f), play(1.0f, 0.5f));
    EXPECT_NE(play(0.25f, 0.5f), play(1.0f, 0.5f));
    // Below 1 the exponent plays no part: the sag depends only on the ratio.
    EXPECT_EQ(play(0.5f, 0.25f), play(0.5f, 0.5f));
}

// From fs/24 upwards the designs are matched: at 96 kHz the preamp low-passes and the output
// low-pass are, so they stay low-passes with a response close to the analogue one at 8 kHz.
TEST(AmpVoicing, MatchedLowPassesAtHighRates)
{
    AmpVoicing v;
    v.prepare(96000.0);
    float s = 0.0f;
    v.process(&s, 1, knobsFor(1));
    // Analogue second-order low-pass at 7500 Hz, Q 0.6, at 8000 Hz.
    const double r = 8000.0 / 7500.0;
    const double analogue = -10.0 * std::log10(std::pow(1.0 - r * r, 2.0) + std::pow(r / 0.6, 2.0));
    EXPECT_NEAR(sectionDb(v.sections[AmpVoicing::preamp1], 8000.0, 96000.0), analogue, 0.3);
}
