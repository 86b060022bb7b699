#include "stages/amp/ToneStack.h"

#include <gtest/gtest.h>

#include <algorithm>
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

void run(ToneStack& t, const AmpKnobs& k, int samples)
{
    std::vector<float> x(static_cast<size_t>(samples), 0.0f);
    t.process(x.data(), samples, k);
}
} // namespace

TEST(ToneStack, CentreKnobsAreFlat)
{
    ToneStack t;
    t.prepare(48000.0);
    run(t, AmpKnobs {}, 64);
    for (const auto& s : t.sections)
        for (const double f : { 30.0, 700.0, 2500.0, 10000.0 })
            EXPECT_NEAR(sectionDb(s, f, 48000.0), 0.0, 1e-9);
}

TEST(ToneStack, GainAndMasterLeaveItAloneAndAModelChangeJumps)
{
    ToneStack t;
    t.prepare(48000.0);
    AmpKnobs k;
    run(t, k, 64);
    const int designs = t.designs;
    k.gain = 9.0f;
    k.master = 1.0f;
    k.bright = true;
    run(t, k, 4800);
    EXPECT_EQ(t.designs, designs);

    k.model = 2;
    k.bass = 10.0f;
    run(t, k, 1);
    EXPECT_DOUBLE_EQ(t.currentDb[0], 12.0);
}

// A bass move glides: one step of 1 - exp(-32 / (0.015 rate)) every 32 samples, each a
// re-design, until it is within 0.005 dB and snaps, after which nothing is re-designed.
TEST(ToneStack, BassGlidesInThirtyTwoSampleStepsAndSnaps)
{
    ToneStack t;
    t.prepare(48000.0);
    AmpKnobs k;
    run(t, k, 64);
    k.bass = 10.0f;
    const double s = 1.0 - std::exp(-32.0 / (0.015 * 48000.0));
    run(t, k, 1);
    EXPECT_NEAR(t.currentDb[0], 12.0 * s, 1e-5);
    run(t, k, 31);
    EXPECT_NEAR(t.currentDb[0], 12.0 * s, 1e-5);
    run(t, k, 1);
    EXPECT_NEAR(t.currentDb[0], 12.0 * (1.0 - (1.0 - s) * (1.0 - s)), 1e-5);
    // 15 ms later (22.5 steps) about 63 % of the way.
    ToneStack u;
    u.prepare(48000.0);
    run(u, AmpKnobs {}, 64);
    run(u, k, 720);
    EXPECT_NEAR(u.currentDb[0] / 12.0, 1.0 - std::exp(-1.0), 0.03);

    run(t, k, 48000);
    EXPECT_EQ(t.currentDb[0], 12.0);
    const int designs = t.designs;
    run(t, k, 4800);
    EXPECT_EQ(t.designs, designs);
    EXPECT_NEAR(sectionDb(t.sections[0], 10.0, 48000.0), 12.0, 0.05);
}

TEST(ToneStack, PresenceCornerChangeRedesignsAtOnce)
{
    ToneStack t;
    t.prepare(48000.0);
    AmpKnobs k;
    k.presence = 10.0f;
    run(t, k, 64);
    const double at3k = sectionDb(t.sections[3], 3000.0, 48000.0);
    t.setPresenceFrequency(2200.0);
    run(t, k, 1);
    EXPECT_GT(sectionDb(t.sections[3], 3000.0, 48000.0), at3k + 1.0);
    EXPECT_NEAR(sectionDb(t.sections[3], 20000.0, 48000.0), 8.0, 0.3);
}

// A treble or presence move while a low note rings glides without crackle: those shelves barely
// touch a 150 Hz note, so the note's waveform stays about as smooth through the glide (its
// second difference, which a step in the output shows as a spike) as it is before and after.
TEST(ToneStack, AToneMoveOnALowNoteDoesNotCrackle)
{
    struct Case
    {
        int knob; // 2 treble, 3 presence
        float from, to;
    };
    const Case cases[] = { { 2, 10.0f, 0.0f }, { 2, 5.0f, 10.0f }, { 2, 0.0f, 10.0f },
                           { 3, 10.0f, 0.0f }, { 3, 5.0f, 10.0f }, { 3, 0.0f, 10.0f } };
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& c : cases)
        {
            ToneStack t;
            t.prepare(rate);
            AmpKnobs k;
            float* knob[4] { &k.bass, &k.mid, &k.treble, &k.presence };
            const int half = static_cast<int>(rate / 2.0), block = 64;
            std::vector<float> x(static_cast<size_t>(3 * half));
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = 0.25f * static_cast<float>(std::sin(2.0 * pi * 150.0 * static_cast<double>(i) / rate));
            for (int at = 0; at < 3 * half; at += block)
            {
                *knob[c.knob] = at < half ? c.from : c.to;
                t.process(x.data() + at, std::min(block, 3 * half - at), k);
            }
            auto roughest = [&x](int from, int to) {
                double m = 0.0;
                for (int i = from; i < to; ++i)
                    m = std::max(m, std::abs(double(x[size_t(i + 2)]) - 2.0 * x[size_t(i + 1)] + x[size_t(i)]));
                return m;
            };
            const double steady = std::max(roughest(half / 2, half - 2), roughest(2 * half, 3 * half - 2));
            EXPECT_LT(roughest(half - 2, half + half / 5), 3.0 * steady)
                << "rate " << rate << " knob " << c.knob << " from " << c.from << " to " << c.to;
        }
}
