#include "stages/mod/Chorus.h"

#include "support/CountingAllocator.h"
#include "support/ModulationSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using virn::dsp::Chorus;

void run(Chorus& c, int voice, std::vector<float>& x, float rate, float depth, float mix)
{
    for (int s = 0; s < int(x.size()); s += 128)
    {
        float* ch[] = { x.data() + s };
        c.process(voice, ch, 1, std::min(128, int(x.size()) - s), rate, depth, mix);
    }
}

TEST(Chorus, MixZeroIsIdentityAndSilenceIsSilenceInEveryVoice)
{
    for (int voice = 0; voice < 3; ++voice)
    {
        Chorus c;
        c.prepare(48000.0, 128);
        c.voice = voice;
        const auto in = virn::test::sine(330.0, 48000.0, 9600);
        auto y = in;
        run(c, voice, y, 0.5f, 0.8f, 0.0f);
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ(y[i], in[i]) << voice << " " << i;
        Chorus fresh;
        fresh.prepare(48000.0, 128);
        fresh.voice = voice;
        std::vector<float> silent(4800, 0.0f);
        run(fresh, voice, silent, 0.5f, 0.8f, 1.0f);
        EXPECT_EQ(virn::test::peakAbs(silent), 0.0f) << voice;
    }
}

TEST(Chorus, VoicesAreTruncatedAndClamped)
{
    struct Case
    {
        float raw;
        int voice;
    };
    for (const auto c : { Case { 2.7f, 2 }, Case { -1.0f, 0 }, Case { 1.2f, 1 }, Case { 5.0f, 2 } })
        EXPECT_EQ(Chorus::clampVoice(int(c.raw)), c.voice) << c.raw;
}

// CLASSIC at zero depth: no sweep, the wet tap sits at 512 / 150 ms = 3.413 ms.
TEST(Chorus, ClassicAtZeroDepthDelaysByItsCentre)
{
    Chorus c;
    c.prepare(48000.0, 128);
    c.voice = 1;
    std::vector<float> settle(4800, 0.0f);
    run(c, 1, settle, 0.5f, 0.0f, 1.0f);
    std::vector<float> y(2400, 0.0f);
    y[0] = 0.2f;
    run(c, 1, y, 0.5f, 0.0f, 1.0f);
    int peak = 1;
    for (int i = 2; i < int(y.size()); ++i)
        if (std::abs(y[size_t(i)]) > std::abs(y[size_t(peak)]))
            peak = i;
    EXPECT_NEAR(peak, 512.0 / 150.0 * 48.0, 4.0);
}

// MODERN at rate 0.5 sweeps at 0.08 * 80^0.5 = 0.716 Hz: the delay of its taps, seen as the
// pitch wobble of a steady tone, repeats at that period (the drift only nudges it).
TEST(Chorus, ModernSweepsAtItsRate)
{
    Chorus c;
    c.prepare(48000.0, 128);
    auto x = virn::test::sine(2000.0, 48000.0, 48000 * 8, 0.3f);
    run(c, 0, x, 1.0f, 1.0f, 1.0f);
    const auto e = virn::test::envelope(x, 96, 48000);
    // At rate 1 (6.4 Hz) the three taps beat against the dry tone at the sweep rate.
    const double expected = 48000.0 / 6.4 / 96.0;
    EXPECT_NEAR(virn::test::periodOf(e, int(expected * 0.7), int(expected * 1.3)), expected, 0.05 * expected);
}

// A voice change on the audio thread clears the prepared voice without allocating, and
// crossfades over 25 ms.
TEST(Chorus, AVoiceChangeNeitherAllocatesNorJumps)
{
    Chorus c;
    c.prepare(48000.0, 128);
    auto x = virn::test::sine(330.0, 48000.0, 4800);
    run(c, 0, x, 0.5f, 0.5f, 0.5f);
    std::vector<float> y = virn::test::sine(330.0, 48000.0, 128);
    const long before = virn::test::countedAllocations.load();
    {
        virn::test::CountAllocations counting;
        float* ch[] = { y.data() };
        c.process(2, ch, 1, 128, 0.5f, 0.5f, 0.5f);
    }
    EXPECT_EQ(virn::test::countedAllocations.load(), before);
    EXPECT_EQ(c.voice, 2);
    EXPECT_NEAR(c.fade, 128.0f / 1200.0f, 1e-6f);
}

} // namespace
