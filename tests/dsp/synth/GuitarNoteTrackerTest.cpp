#include "dsp/synth/GuitarNoteTracker.h"
#include "dsp/synth/SynthTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace virn::dsp;

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<GuitarNoteTracker> preparedTracker()
{
    auto t = std::make_unique<GuitarNoteTracker>();
    t->prepare(rate);
    return t;
}

TEST(GuitarNoteTracker, LeadNoteOfPluckedStringsAcrossTheNeck)
{
    auto t = preparedTracker();
    virn::test::PluckedString string;
    for (int midi = 40; midi <= 88; ++midi)
    {
        SCOPED_TRACE(midi);
        t->reset();
        // A little noise before the pick lets the gate learn a floor, as a real input does.
        for (int i = 0; i < int(0.2 * rate); ++i)
            t->step(1e-5f * string.noise(), false);
        string.pluck(midi);
        int heldFrames = 0, hops = 0;
        for (int i = 0; i < int(0.6 * rate); ++i)
        {
            t->step(string.next(), false);
            if (i > int(0.15 * rate) && i % 384 == 0)
            {
                ++hops;
                heldFrames += t->leadNote == midi ? 1 : 0;
            }
        }
        EXPECT_EQ(t->leadNote, midi);
        EXPECT_GE(heldFrames, hops * 9 / 10);
    }
}

TEST(GuitarNoteTracker, OnsetsStayAtLeastSixtyMillisecondsApart)
{
    // A second pick inside 60 ms of the first is no new onset; one after it is, at once.
    struct Case
    {
        double gapMs;
        bool secondOnset;
    };
    // (A tone whose high band holds steady re-fires once its slow average has had 60 ms to rise
    // only to about a third of it; the windows below stay clear of that.)
    for (const auto c : { Case { 30.0, false }, Case { 45.0, false }, Case { 200.0, true }, Case { 250.0, true } })
    {
        SCOPED_TRACE(c.gapMs);
        auto t = preparedTracker();
        virn::test::PluckedString string;
        for (int i = 0; i < int(0.2 * rate); ++i)
            t->step(1e-5f * string.noise(), false);
        string.pluck(57);
        const int second = int(c.gapMs * 0.001 * rate);
        int first = -1, atSecond = -1, lastOnset = -1, minimumGap = 1 << 30;
        for (int i = 0; i < int(0.5 * rate); ++i)
        {
            if (i == second)
                string.pluck(57);
            t->step(string.next(), false);
            if (!t->onsetForVoices)
                continue;
            t->onsetForVoices = false;
            if (first < 0)
                first = i;
            if (i >= second && i < std::max(second + int(0.01 * rate), int(0.059 * rate)))
                atSecond = i;
            if (lastOnset >= 0)
                minimumGap = std::min(minimumGap, i - lastOnset);
            lastOnset = i;
        }
        EXPECT_GE(first, 0);
        EXPECT_LT(first, int(0.005 * rate));
        EXPECT_EQ(atSecond >= 0, c.secondOnset);
        EXPECT_GT(minimumGap, int(0.06 * rate));
    }
}

TEST(GuitarNoteTracker, QuickDetectorReadsA110HzSine)
{
    auto t = preparedTracker();
    ASSERT_EQ(t->setup.decimatedRate, 12000.0);
    ASSERT_EQ(t->setup.minLag, 8);
    ASSERT_EQ(t->setup.maxLag, 231);
    for (int i = 0; i < 2048; ++i)
        t->setup.ring[(size_t)i] = float(0.5 * std::sin(2.0 * 3.14159265358979323846 * 110.0 * i / 12000.0));
    t->ringPos = 0;
    t->samplesSinceOnset = int(0.05 * rate);
    t->quickPitchDetect();
    ASSERT_TRUE(t->quickValid);
    // 12000 / 110 = 109.09 samples: note 45 exactly.
    EXPECT_NEAR(t->quickNote, 45.0f, 0.02f);
    EXPECT_GT(t->quickConfidence, 0.95f);
    EXPECT_TRUE(t->quickFundamental);
    EXPECT_TRUE(t->quickClean);
    EXPECT_TRUE(t->quickNoSub);

    // A fundamental an octave too low would show as a strong partial at 1.5 f: a square-ish
    // tone at 110 Hz with a 55 Hz sub-harmonic component reads with a sub present.
    for (int i = 0; i < 2048; ++i)
    {
        const double ph = 2.0 * 3.14159265358979323846 * 110.0 * i / 12000.0;
        t->setup.ring[(size_t)i] = float(0.3 * std::sin(ph) + 0.3 * std::sin(0.5 * ph));
    }
    t->quickPitchDetect();
    ASSERT_TRUE(t->quickValid);
    EXPECT_NEAR(t->quickNote, 33.0f, 0.05f); // the true period is 55 Hz
}

TEST(GuitarNoteTracker, QuickDetectorGivesNoReadingOnSilenceOrAConstant)
{
    auto t = preparedTracker();
    for (const float value : { 0.0f, 0.25f })
    {
        SCOPED_TRACE(value);
        std::fill(t->setup.ring.begin(), t->setup.ring.end(), value);
        t->quickValid = true;
        t->quickPitchDetect();
        EXPECT_FALSE(t->quickValid);
    }
}

TEST(GuitarNoteTracker, QuickDetectorRefusesLateDecayingFrames)
{
    auto t = preparedTracker();
    // The newest 256 samples hold 70 % of the oldest 256's energy.
    const int W = t->setup.maxLag + 256;
    for (int i = 0; i < 2048; ++i)
    {
        const int k = i - (2048 - W);
        const double gain = k < 256 ? 1.0 : std::sqrt(0.7);
        t->setup.ring[(size_t)i] = float(0.5 * gain * std::sin(2.0 * 3.14159265358979323846 * 220.0 * i / 12000.0));
    }
    t->ringPos = 0;
    t->samplesSinceOnset = int(0.2 * rate);
    t->quickPitchDetect();
    EXPECT_FALSE(t->quickValid);
    t->samplesSinceOnset = int(0.1 * rate);
    t->quickPitchDetect();
    EXPECT_TRUE(t->quickValid);
}

} // namespace
