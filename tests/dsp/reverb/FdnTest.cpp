/*
 * Tests a feedback delay network reverb at two levels. FdnDelays, the core, is checked for its
 * lengths, its routing to left and right and its decay time, using impulses. ReverbFdn, the whole
 * section, is checked for how it derives its feedback core's tuning, for finite and decaying
 * output, and for its handling of extreme settings. The section reads its record through a
 * pointer, with null selecting the default record.
 */
#include "dsp/reverb/FdnDelays.h"
#include "dsp/reverb/ReverbFdn.h"
#include "dsp/reverb/ReverbTunings.h"

#include "ReverbMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using virn::dsp::FdnDelays;
using virn::dsp::FdnTuning;
using virn::dsp::ReverbFdn;
namespace tunings = virn::dsp::ReverbTunings;
constexpr double rate = 48000.0;

std::vector<float> coreImpulse(const FdnTuning& t, unsigned row, double seconds)
{
    // The order is prepare, then design, then reset, so the impulse meets a core that is sized,
    // tuned and empty.
    FdnDelays core;
    core.prepare(rate);
    core.design(rate, t, row);
    core.reset();
    std::vector<float> out(size_t(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
    {
        float l = 0, r = 0;
        core.process(i == 0 ? 1.0f : 0.0f, l, r);
        // Summing both sides keeps the even and the odd lines in the measured response.
        out[i] = l + r;
    }
    return out;
}

// Gives the low and high bands the decay time of the middle one; with different times the tail
// would not follow one slope. The record is taken by value, so the shared one is not altered.
FdnTuning flattened(FdnTuning t)
{
    t.t60Lo = t.t60Hi = t.t60;
    return t;
}
} // namespace

TEST(FdnDelays, SizesRingsAndDiffusersForTheRate)
{
    FdnDelays core;
    core.prepare(rate);
    EXPECT_EQ(core.lineRingLength(), 16384);
    FdnTuning t;
    t.sizeMs = 35.0f;
    core.design(rate, t, 1);
    // The last argument of design picks a row of diffuser lengths; these are the lengths of row 1
    // at 35 ms.
    const int row1[] = { 198, 161, 570, 418 };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(core.allpass(k).length, row1[k]);
        EXPECT_EQ(core.allpass(k).ring.ring.size(), 4096u);
    }
    t.sizeMs = 70.0f;
    core.design(rate, t, 0);
    EXPECT_NEAR(core.lineDelay(0), 0.587 * 3360.0, 0.01);
    EXPECT_NEAR(core.lineDelay(7), 1.187 * 3360.0, 0.01);
}

// The first sound reaches the outputs after the diffusers and the shortest line; the left output
// carries the even lines, the right the odd lines with the opposite sign.
TEST(FdnDelays, RoutesAnImpulseThroughDiffusersAndLinesToBothSides)
{
    FdnTuning t;
    t.diff = 0.0f; // plain delays: the injection arrives in one piece
    FdnDelays core;
    core.prepare(rate);
    core.design(rate, t, 0);
    core.reset();
    // With no diffusion the allpasses only delay, and in series, so their lengths simply add up.
    int allpassDelay = 0;
    for (int k = 0; k < 4; ++k)
        allpassDelay += core.allpass(k).length;
    const int firstLine = int(core.lineDelay(0)); // 1972.32 samples: read between two slots
    std::vector<float> left(8000), right(8000);
    for (size_t i = 0; i < left.size(); ++i)
        core.process(i == 0 ? 1.0f : 0.0f, left[i], right[i]);
    // The threshold separates the arriving impulse from exact silence; -1 reports that nothing
    // arrived.
    const auto firstSound = [](const std::vector<float>& x) {
        for (size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i]) > 1e-6f)
                return int(i);
        return -1;
    };
    // The fractional read spreads the impulse over four samples; its main lobe carries the sign.
    const auto mainLobe = [](const std::vector<float>& x, int from) {
        float v = 0.0f;
        for (int i = from; i < from + 4; ++i)
            if (std::fabs(x[size_t(i)]) > std::fabs(v))
                v = x[size_t(i)];
        return v;
    };
    const int firstLeft = firstSound(left), firstRight = firstSound(right);
    const float leftValue = mainLobe(left, firstLeft), rightValue = mainLobe(right, firstRight);
    // The window of two samples either side allows for the fractional line length, cut to a whole
    // number above, and for the spread of the interpolated read.
    EXPECT_GE(firstLeft, allpassDelay + firstLine - 2);
    EXPECT_LE(firstLeft, allpassDelay + firstLine + 2);
    EXPECT_GT(firstRight, firstLeft); // line 1 is longer than line 0
    EXPECT_GT(leftValue, 0.0f);       // even lines get +0.354 of the injection
    EXPECT_GT(rightValue, 0.0f);      // odd lines get -0.354, and the right output is negated
}

// Each shipped record's cores decay in the record's T60, measured on the rendered tail; the
// bands are set equal so the whole tail follows one decay time.
TEST(FdnDelays, MeasuredT60MatchesEachRecordAndTheFeedbackCoresScaledTime)
{
    struct Case
    {
        const char* name;
        FdnTuning t;
    };
    const Case cases[] = { { "default", tunings::defaultFdn },
                           { "ether", tunings::ether() },
                           { "orch", tunings::orch() } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the input tuning is flattened by hand. The feedback tuning is derived from it by
        // scaling, so its bands come out equal too.
        const FdnTuning input = flattened(c.t);
        const auto tail = coreImpulse(input, 0, 6.0);
        for (float v : tail)
            ASSERT_TRUE(std::isfinite(v));
        // The tail is low-passed at 300 Hz and measured from 0.5 to 6 s, leaving out the uneven
        // build-up at the start.
        EXPECT_NEAR(virn::test::measuredT60(virn::test::lowPassed(tail, rate, 300.0), rate, 0.5, 6.0), input.t60,
                    0.05 * input.t60);

        const FdnTuning feedback = ReverbFdn::feedbackCoreTuning(input);
        // A positive t60S is the feedback core's own decay time; otherwise that core uses the time
        // of the input core.
        const double expected = c.t.t60S > 0 ? c.t.t60S : c.t.t60;
        const auto feedbackTail = coreImpulse(feedback, 1, 6.0);
        EXPECT_NEAR(virn::test::measuredT60(virn::test::lowPassed(feedbackTail, rate, 300.0), rate, 0.5, 6.0), expected,
                    0.05 * expected);
    }
}

TEST(ReverbFdn, FeedbackCoreKeepsTheInputCoresBandProportionsAtItsOwnTime)
{
    // All three times are scaled by the same factor. Here it is 9/14, so the bands of 6 and 5 s
    // become about 3.86 and 3.21 s.
    const FdnTuning b = ReverbFdn::feedbackCoreTuning(tunings::ether());
    EXPECT_FLOAT_EQ(b.t60, 9.0f);
    EXPECT_FLOAT_EQ(b.t60Lo, 6.0f * 9.0f / 14.0f);
    EXPECT_FLOAT_EQ(b.t60Hi, 5.0f * 9.0f / 14.0f);
    const FdnTuning a = ReverbFdn::feedbackCoreTuning(tunings::defaultFdn);
    EXPECT_FLOAT_EQ(a.t60, 22.0f);
    // The default record keeps its times, 22 s with 8 s in the low band.
    EXPECT_FLOAT_EQ(a.t60Lo, 8.0f);
}

// Whole sections: the shimmer regeneration must leave a finite tail that decays.
TEST(ReverbFdn, EachRecordRendersAFiniteDecayingTail)
{
    const FdnTuning* records[] = { nullptr, &tunings::ether(), &tunings::orch() };
    for (const FdnTuning* record : records)
    {
        SCOPED_TRACE(record == nullptr ? "default" : record == &tunings::ether() ? "ether" : "orch");
        ReverbFdn section;
        section.tuning = record;
        section.prepare(rate);
        // Resets made during prepare are counted as well, so the count is compared with its value
        // after prepare and not with zero.
        const int resetsAfterPrepare = section.resetsSoFar();
        std::vector<float> out(size_t(8.0 * rate));
        for (size_t i = 0; i < out.size(); ++i)
        {
            // A burst of 0.2 s, then silence: everything after it is the section's own tail.
            const float x =
                i < size_t(0.2 * rate) ? 0.3f * float(std::sin(2.0 * virn::test::pi * 220.0 * i / rate)) : 0.0f;
            float l = 0, r = 0;
            section.process(x, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
            out[i] = 0.5f * (l + r);
        }
        EXPECT_EQ(section.resetsSoFar(), resetsAfterPrepare);
        // The arguments are a start and a length in samples: 0.5 to 1.5 s here, and the last
        // second of the 8 s below.
        const double early = virn::test::rms(out, size_t(0.5 * rate), size_t(rate));
        const double late = virn::test::rms(out, size_t(7.0 * rate), size_t(rate));
        EXPECT_GT(early, 1e-4);
        EXPECT_LT(late, early);
        const double t60 = virn::test::measuredT60(out, rate, 1.0, 8.0);
        const FdnTuning& t = record == nullptr ? tunings::defaultFdn : *record;
        // The bounds are wide because the bands decay at different rates and the feedback path
        // adds energy. Band times between 5 and 14 s would allow 2.5 to 21 s.
        EXPECT_GT(t60, std::min({ t.t60, t.t60Lo, t.t60Hi }) * 0.5);
        EXPECT_LT(t60, std::max({ t.t60, t.t60Lo, t.t60Hi }) * 1.5);
    }
}

TEST(ReverbFdn, GrainStageWithoutAGrainLengthNeitherDividesByZeroNorResets)
{
    for (float grainMs : { 0.0f, -5.0f })
    {
        SCOPED_TRACE(grainMs);
        // A copy, so the shared default record stays as it is for the other tests.
        FdnTuning t = tunings::defaultFdn;
        t.grain = 1.0f;
        t.grainMs = grainMs;
        t.grainJit = 2.5f; // would also give negative lengths
        ReverbFdn section;
        section.tuning = &t;
        section.prepare(rate);
        // Output that stays finite would not be enough, since a reset could hide a bad value; the
        // count must not move either.
        const int resets = section.resetsSoFar();
        for (int i = 0; i < 48000; ++i)
        {
            float l = 0, r = 0;
            section.process(0.2f * float(std::sin(0.05 * i)), l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        }
        EXPECT_EQ(section.resetsSoFar(), resets);
        // Zero and negative lengths are raised to one sample, which keeps the grain length usable
        // as a divisor.
        for (int k = 0; k < 4; ++k)
            EXPECT_GE(section.grainVoiceLength(k), 1.0f);
    }
}

TEST(ReverbFdn, SelectsTheSpectralStageOnlyFromModeTwoAndClampsFeedSections)
{
    FdnTuning t = tunings::defaultFdn;
    ReverbFdn section;
    section.tuning = &t;
    section.prepare(rate);
    EXPECT_FALSE(section.usesSpectralStage());
    // 5760 samples are 120 ms at 48 kHz.
    EXPECT_EQ(section.spectralStage().windowLength(), 5760u);
    t.specMode = 1.0f;
    t.preLpStages = 7.0f;
    // configure applies changes made to the record after prepare. Mode 1 must still leave the
    // spectral stage off, and 7 low-pass sections are cut to 4.
    section.configure();
    EXPECT_FALSE(section.usesSpectralStage());
    EXPECT_EQ(section.feedLowPassSections(), 4);
    t.specMode = 2.0f;
    // The other end of the range: -1 sections become 0, which leaves the feed without a low-pass.
    t.preLpStages = -1.0f;
    section.configure();
    EXPECT_TRUE(section.usesSpectralStage());
    EXPECT_EQ(section.feedLowPassSections(), 0);
    // One second covers more than eight windows of 5760 samples, so the spectral stage gets past
    // its first window.
    for (int i = 0; i < 48000; ++i)
    {
        float l = 0, r = 0;
        section.process(0.2f * float(std::sin(0.05 * i)), l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    }
}
