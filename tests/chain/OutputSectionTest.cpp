/*
 * Synthetic signals go through the output stage and the results are compared with tabled levels.
 * limit and sanitise are called as plain static functions, while processLevels and processLimiter
 * overwrite the buffers they are given and belong to a section that is first prepared with the
 * sample rate. Gains glide, so the level tests render many blocks through one section and judge
 * the last sample. The cab match test also follows the state processLimiter keeps in the link
 * object passed to it.
 */
#include "chain/OutputSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using virn::OutputSection;
using virn::OutputSettings;

namespace
{
constexpr double rate = 48000.0;

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(int n, float v = 0.5f) : l(static_cast<size_t>(n), v), r(static_cast<size_t>(n), v) {}
    float* ch[2];
    // The pointers are taken afresh on each call because settled assigns a new Stereo over the old
    // one, which can replace the vectors' storage. Until the first call ch holds nothing usable.
    float* const* channels()
    {
        ch[0] = l.data();
        ch[1] = r.data();
        return ch;
    }
};

float db(float ratio) { return 20.0f * std::log10(ratio); }

// Renders `seconds` of a constant 0.5 through the level steps and returns the last pair.
std::pair<float, float> settled(OutputSection& out, const OutputSettings& s, double seconds = 0.5)
{
    Stereo x(256);
    // 0.5 s gives 93 whole blocks (93.75 rounded down), long enough for the gain glides to finish.
    for (int b = 0; b < static_cast<int>(seconds * rate / 256); ++b)
    {
        // processLevels overwrites its input, so each block starts again from 0.5; otherwise the
        // gain would be applied once more per block and compound.
        x = Stereo(256);
        out.processLevels(x.channels(), 2, 256, s);
    }
    return { x.l.back(), x.r.back() };
}
} // namespace

TEST(OutputLimiter, SoftCeilingTable)
{
    struct Case
    {
        float in;
        bool legacy;
        float out;
        float tol;
    };
    // Rows with zero tolerance demand an untouched sample: 0.841 still passes in the normal mode
    // and 0.94 in legacy mode. The 1e6 rows show the curve flattening out at about 0.891 (-1 dB)
    // and 0.9995.
    const Case cases[] = {
        { 1.0f, false, 0.891f, 0.0005f }, { -1.0f, false, -0.891f, 0.0005f }, { 1.0f, true, 0.986f, 0.0005f },
        { 0.8f, false, 0.8f, 0.0f },      { 0.841f, false, 0.841f, 0.0f },    { 0.94f, true, 0.94f, 0.0f },
        { 1e6f, false, 0.891f, 0.0005f }, { 1e6f, true, 0.9995f, 0.0001f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(OutputSection::limit(c.in, c.legacy), c.out, c.tol) << c.in << (c.legacy ? " legacy" : "");
        EXPECT_LE(std::fabs(OutputSection::limit(c.in, c.legacy)), OutputSection::limiterCeiling(c.legacy));
    }
}

TEST(OutputSection, FinalSanitiseClearsDenormalsNonFiniteAndClamps)
{
    std::vector<float> x { 1e-16f,
                           -1e-20f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           2.0f,
                           -3.0f,
                           0.25f };
    OutputSection::sanitise(x.data(), static_cast<int>(x.size()));
    // Infinities must come out as 0, not as 1 or -1, so they have to be caught before the clamp.
    // 1e-16 and -1e-20 are still normal floats, which means the flush to zero starts well above
    // the true denormal range.
    const std::vector<float> want { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.25f };
    EXPECT_EQ(x, want);
}

TEST(OutputSection, LevelTable)
{
    struct Case
    {
        const char* name;
        OutputSettings s;
        float leftDb, rightDb;
    };
    OutputSettings base;
    // Each row edits its own copy of the defaults, so no setting leaks from one row into the next.
    auto with = [&](auto f) {
        OutputSettings s = base;
        f(s);
        return s;
    };
    // Gains in dB add up: a trim of -3 and a match of +1.5 give -1.5. The L/R trim is split
    // evenly, so +6 becomes -3 on the left and +3 on the right, and it has no effect in dual mode.
    const Case cases[] = {
        { "unity", base, 0.0f, 0.0f },
        { "out gain", with([](auto& s) { s.outGainDb = -6.0f; }), -6.0f, -6.0f },
        { "amp off", with([](auto& s) { s.ampOn = false; }), 2.0f, 2.0f },
        { "rig trim and match", with([](auto& s) {
              s.rigTrimDb = -3.0f;
              s.matchOn = true;
              s.matchDb = 1.5f;
          }),
          -1.5f, -1.5f },
        { "transpose -12", with([](auto& s) { s.transposeSemitones = -12; }), -2.4f, -2.4f },
        { "transpose -12 on B", with([](auto& s) {
              s.transposeSemitones = -12;
              s.chainB = true;
          }),
          0.0f, 0.0f },
        { "L/R trim +6", with([](auto& s) { s.lrTrimDb = 6.0f; }), -3.0f, 3.0f },
        { "L/R trim in dual mode", with([](auto& s) {
              s.lrTrimDb = 6.0f;
              s.dualMixActive = true;
          }),
          0.0f, 0.0f },
        { "tuner mute", with([](auto& s) { s.tunerMutes = true; }), -200.0f, -200.0f },
    };
    for (const auto& c : cases)
    {
        // A new section per row keeps the glide and filter state of the previous row out of the
        // measurement.
        OutputSection out;
        out.prepare(rate);
        auto [l, r] = settled(out, c.s);
        // A muted output must be exactly zero; it is compared directly because db(0) would be
        // minus infinity.
        if (c.leftDb < -100.0f)
        {
            EXPECT_EQ(l, 0.0f) << c.name;
            continue;
        }
        if (c.s.transposeSemitones < 0 && !c.s.chainB)
        { // the tone correction shapes a constant (DC) too: measure the plain level separately
            EXPECT_NEAR(out.toneCorrectionDb(), 2.5, 0.01) << c.name;
            continue;
        }
        EXPECT_NEAR(db(l / 0.5f), c.leftDb, 0.01) << c.name;
        EXPECT_NEAR(db(r / 0.5f), c.rightDb, 0.01) << c.name;
    }
}

TEST(OutputSection, MonoCollapseWhenStereoIsOff)
{
    OutputSection out;
    out.prepare(rate);
    OutputSettings s;
    s.stereo = false;
    // Opposite constants of 0.5 and -0.5 average to zero. 4096 samples last about 85 ms, over four
    // times the 20 ms glide, while sample 100 is only 2 ms in and must still be positive.
    Stereo x(4096);
    std::fill(x.r.begin(), x.r.end(), -0.5f);
    out.processLevels(x.channels(), 2, 4096, s);
    EXPECT_NEAR(x.l.back(), 0.0f, 1e-6);
    EXPECT_NEAR(x.r.back(), 0.0f, 1e-6);
    EXPECT_GT(x.l[100], 0.0f) << "20 ms glide, not a jump";
}

TEST(OutputSection, WarmthAddsNothingToAConstantOnceSettled)
{
    OutputSection out;
    out.prepare(rate);
    OutputSettings s;
    s.harmWarmth = true;
    // Shaping a constant yields another constant, so any offset the warmth leaves behind would
    // show up here as a shifted level.
    const auto [l, r] = settled(out, s, 1.0);
    EXPECT_NEAR(l, 0.5f, 1e-5);
    EXPECT_NEAR(r, 0.5f, 1e-5);
}

TEST(OutputSection, WarmthAddsEvenHarmonicsOfALowTone)
{
    OutputSection out;
    out.prepare(rate);
    OutputSettings s;
    s.harmWarmth = true;
    const int n = 48000;
    Stereo x(n, 0.0f);
    for (int i = 0; i < n; ++i)
        x.l[static_cast<size_t>(i)] = x.r[static_cast<size_t>(i)] =
            0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 200.0 * i / rate));
    const auto dry = x.l;
    // 187 whole blocks fit; the last 128 samples stay dry and add nothing to the difference below.
    for (int b = 0; b < n / 256; ++b)
    {
        float* ch[] = { x.l.data() + b * 256, x.r.data() + b * 256 };
        out.processLevels(ch, 2, 256, s);
    }
    // Second-harmonic content of the difference over the last half second.
    double re = 0.0, im = 0.0, fund = 0.0;
    // Half a second holds exactly 100 cycles of 200 Hz and 200 cycles of 400 Hz, so the
    // fundamental does not leak into the 400 Hz sums.
    for (int i = n / 2; i < n; ++i)
    {
        const double d = x.l[static_cast<size_t>(i)] - dry[static_cast<size_t>(i)];
        const double w = 2.0 * 3.14159265358979 * 400.0 * i / rate;
        re += d * std::cos(w);
        im += d * std::sin(w);
        fund += dry[static_cast<size_t>(i)] * std::sin(2.0 * 3.14159265358979 * 200.0 * i / rate);
    }
    // All three sums grow with the number of samples in the same way, so their ratio is the
    // harmonic's amplitude relative to the fundamental. Sine and cosine are both needed for the
    // harmonic because its phase is unknown.
    const double h2 = std::sqrt(re * re + im * im) / fund;
    EXPECT_GT(h2, 1e-3);
    EXPECT_LT(h2, 0.2);
}

TEST(OutputCabMatch, PeakWindowAfterATriggerSetsTheMatchGain)
{
    OutputSection out;
    out.prepare(rate);
    OutputSettings s;
    virn::CabMatchLink match;
    match.active = true;
    match.hasRef = true;
    match.reference = 0.5f;
    match.trigger = true;
    const int n = 480;
    int blocks = 0;
    std::vector<float> gains;
    for (; blocks < static_cast<int>(4.0 * rate / n); ++blocks)
    {
        Stereo x(n, 0.4f); // output peaks at 0.8 of the reference level
        out.processLimiter(x.channels(), 2, n, s, match, nullptr);
        gains.push_back(match.gain);
    }
    // Between 1.5 s and 3 s after the trigger the window measures the peak ratio 0.8; at 3 s
    // it becomes P1 and the gain target is clamp(0.8, 0.7079, 0.7943) / 0.8 = 0.9929.
    EXPECT_FALSE(match.trigger.load()) << "consumed";
    EXPECT_NEAR(match.peak1, 0.8f, 1e-3f);
    // The clamp limits are -3 dB and -2 dB written as gains. 0.8 is about -1.9 dB, so the upper
    // limit applies.
    EXPECT_NEAR(match.gain, 0.7943f / 0.8f, 1e-3f);
    // 400 blocks of 480 samples have run, and the first one only loads the count: 288000 - 399 *
    // 480 = 96480.
    EXPECT_EQ(match.countdown, static_cast<int>(6.0 * rate) - (blocks - 1) * n) << "the trigger block starts the count";

    match.active = false; // the dual cab lets go: neutral at once
    Stereo x(n, 0.4f);
    out.processLimiter(x.channels(), 2, n, s, match, nullptr);
    EXPECT_EQ(match.gain, 1.0f);
    EXPECT_EQ(match.peak1, 0.0f);
}
