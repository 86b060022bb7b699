// ZADA ZAZ measured on its output: repeat times from an impulse, the feedback decay from tone
// bursts, tempo sync, time changes, ping-pong routing, runaway feedback and cuts moved while
// the repeats ring.
#include "stages/delay/DelayEngine.h"
#include "stages/delay/DelayStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace virn
{
namespace
{
constexpr double rate = 48000.0;

struct Settings
{
    float ms = 300, fb = 0, mix = 1, mod = 0, hi = 20000, lo = 20;
    bool ping = false;
    float width = 1;
};

// Renders `in` (stereo) in blocks of 128 through a freshly reset engine.
void render(DelayEngine& e, std::vector<float>& l, std::vector<float>& r, const Settings& s)
{
    for (size_t start = 0; start < l.size(); start += 128)
    {
        const int n = int(std::min<size_t>(128, l.size() - start));
        float* ch[] = { l.data() + start, r.data() + start };
        e.process(ch, 2, n, s.ms, s.fb, s.mix, s.mod, s.hi, s.lo, s.ping, s.width);
    }
}

DelayEngine freshEngine()
{
    DelayEngine e;
    e.prepare(rate);
    e.reset(); // as the renderer does when the stage comes in
    return e;
}

int loudestAfter(const std::vector<float>& x, int from)
{
    int best = from;
    for (int i = from; i < int(x.size()); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}

TEST(DelayEngine, RepeatTimesFromAnImpulse)
{
    struct Case
    {
        float ms;
        int expectSamples;
    };
    const int at = 1000; // after the 10 ms input ramp that follows a reset
    for (const Case c : { Case { 300, 14400 }, Case { DelayStage::delayTimeMs(true, 6, 0, 120), 18000 },
                          Case { DelayStage::delayTimeMs(false, 0, 0, 120), 48 } })
    {
        auto e = freshEngine();
        std::vector<float> l(at + c.expectSamples + 2000, 0.0f), r = l;
        l[at] = r[at] = 1.0f;
        Settings s;
        s.ms = c.ms;
        render(e, l, r, s);
        EXPECT_FLOAT_EQ(l[at], 0.6f) << "the dry signal stays at 0.6 with the mix at 1";
        EXPECT_EQ(loudestAfter(l, at + 1), at + c.expectSamples) << c.ms << " ms";
        EXPECT_NEAR(l[at + c.expectSamples], 1.0f, 1e-4f) << "the first repeat is unfiltered";
    }

    // Sync: 1/8D at 120 BPM is 375 ms; 1/1 at 20 BPM would be 12 s and is held at 2400 ms.
    EXPECT_FLOAT_EQ(DelayStage::delayTimeMs(true, 6, 0, 120), 375.0f);
    EXPECT_FLOAT_EQ(DelayStage::delayTimeMs(true, 11, 0, 20), 2400.0f);
    EXPECT_FLOAT_EQ(DelayStage::delayTimeMs(true, 99, 0, 60), 4000.0f * 0.6f);
    EXPECT_FLOAT_EQ(DelayStage::delayTimeMs(false, 0, 0, 120), 1.0f);
}

TEST(DelayEngine, FeedbackDecaysByItsSettingAndStaysBounded)
{
    // A quiet 1 kHz burst: each repeat is 1.25 * 0.8 * feedback of the one before (the
    // saturation is linear at this level, the cuts are flat at 1 kHz).
    for (const float fb : { 0.3f, 0.5f, 0.8f })
    {
        auto e = freshEngine();
        const int D = 14400, burst = int(0.05 * rate), at = 1000;
        std::vector<float> l(at + 3 * D + burst, 0.0f), r;
        for (int i = 0; i < burst; ++i)
            l[at + i] = 0.01f * float(std::sin(2 * M_PI * 1000.0 * i / rate));
        r = l;
        Settings s;
        s.fb = fb;
        render(e, l, r, s);
        const auto rms = [&](int from) {
            double sum = 0;
            for (int i = from + 480; i < from + burst - 480; ++i)
                sum += double(l[i]) * l[i];
            return std::sqrt(sum);
        };
        EXPECT_NEAR(rms(at + 2 * D) / rms(at + D), fb, 0.01 * fb) << fb;
        EXPECT_NEAR(rms(at + 3 * D - 0) / rms(at + 2 * D), fb, 0.01 * fb) << fb;
    }

    // Feedback above 0.95 acts as 0.95, and the saturation keeps a loud input bounded.
    auto e = freshEngine();
    std::vector<float> l(int(3 * rate)), r;
    uint32_t seed = 1;
    for (auto& x : l)
        x = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24) * 2.0f - 1.0f;
    r = l;
    Settings s;
    s.ms = 50;
    s.fb = 1.5f;
    render(e, l, r, s);
    EXPECT_FLOAT_EQ(e.feedback, 0.95f);
    for (const float x : l)
        ASSERT_LT(std::fabs(x), 0.6f + 1.0f + 1.25f);
}

TEST(DelayEngine, TimeChangesGlideOrCrossfade)
{
    struct Case
    {
        float to;
        bool crossfades;
    };
    for (const Case c : { Case { 300.5f, false }, Case { 310.0f, true } })
    {
        auto e = freshEngine();
        std::vector<float> l(1280, 0.0f), r = l;
        render(e, l, r, Settings {});
        Settings s;
        s.ms = c.to;
        std::vector<float> one(128, 0.0f), two = one;
        render(e, one, two, s);
        EXPECT_EQ(e.crossfade < 1.0f, c.crossfades) << c.to;
        if (!c.crossfades)
        {
            EXPECT_GT(e.delay, 300 * 48.0);
        }
        // An 80 ms crossfade is over after 80 ms; the 60 ms glide closes in on the target.
        std::vector<float> rest(int((c.crossfades ? 0.09 : 0.5) * rate), 0.0f), rest2 = rest;
        render(e, rest, rest2, s);
        EXPECT_EQ(e.crossfade, 1.0f);
        EXPECT_NEAR(e.delay, c.to * 48.0, c.crossfades ? 1e-9 : 0.1);
    }
}

TEST(DelayEngine, PingPongAlternatesSides)
{
    auto e = freshEngine();
    const int D = 4800, at = 1000;
    std::vector<float> l(at + 3 * D, 0.0f), r = l;
    l[at] = 0.5f; // left only: at full ping-pong both inputs feed the left line
    Settings s;
    s.ms = 100;
    s.fb = 0.5f;
    s.ping = true;
    render(e, l, r, s);
    EXPECT_NEAR(l[at + D], 0.5f * std::sqrt(2.0f) * 0.5f, 1e-3f) << "first repeat left (sum of inputs, width 1)";
    EXPECT_NEAR(r[at + D], 0.0f, 1e-3f);
    EXPECT_GT(std::fabs(r[at + 2 * D - 1]) + std::fabs(r[at + 2 * D]) + std::fabs(r[at + 2 * D + 1]), 0.05f)
        << "second repeat right";
    EXPECT_LT(std::fabs(l[at + 2 * D]), 1e-3f);
}

// A tone rings through the repeats while a cut knob jumps. The smoothed cut re-designs its
// sections as it moves; the repeats must follow the new shape without the old design's memories
// breaking out as a click (they reached -14 dB of the tone's peak on this measure, heard one
// repeat after the move). The fourth difference of the output takes the 220 Hz tone down by
// about 120 dB, the steady output sits near -114 dB on it, so what it shows is the click.
TEST(DelayEngine, ACutMovedWhileRepeatsRingDoesNotClick)
{
    struct Case
    {
        const char* what;
        float hiFrom, hiTo, loFrom, loTo;
    };
    const Case cases[] = { { "hi-cut closing", 20000, 1000, 20, 20 },
                           { "hi-cut opening", 1000, 20000, 20, 20 },
                           { "low-cut rising", 20000, 20000, 20, 1000 } };
    for (const int block : { 32, 128 })
        for (const Case& c : cases)
        {
            auto e = freshEngine();
            const int before = int(rate), after = int(0.3 * rate);
            std::vector<float> l(size_t(before + after)), r;
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = 0.01f * float(std::sin(2 * M_PI * 220.0 * double(i) / rate));
            r = l;
            for (int start = 0; start < int(l.size()); start += block)
            {
                const bool moved = start >= before;
                float* ch[] = { l.data() + start, r.data() + start };
                e.process(ch, 2, std::min(block, int(l.size()) - start), 50, 0.6f, 1, 0, moved ? c.hiTo : c.hiFrom,
                          moved ? c.loTo : c.loFrom, false, 1);
            }
            const auto click = [&](int from, int to) {
                double worst = 0, peak = 0;
                for (int i = from + 4; i < to; ++i)
                {
                    const double d4 = double(l[size_t(i)]) - 4.0 * l[size_t(i - 1)] + 6.0 * l[size_t(i - 2)]
                                      - 4.0 * l[size_t(i - 3)] + l[size_t(i - 4)];
                    worst = std::max(worst, std::fabs(d4));
                    peak = std::max(peak, double(std::fabs(l[size_t(i)])));
                }
                return 20.0 * std::log10(worst / peak + 1e-12);
            };
            const double steady = click(before / 2, before), moved = click(before, before + after);
            EXPECT_LT(moved, -33.0) << c.what << ", blocks of " << block << " (steady " << steady << " dB)";
        }
}

} // namespace
} // namespace virn
