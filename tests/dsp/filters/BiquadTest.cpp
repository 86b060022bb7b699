/*
 * Checks biquad designs by evaluating their coefficients as a frequency response and comparing it
 * with an analogue prototype or with a section designed another way. The matched design is tested
 * first for its limits, accuracy and repeatability, then the peaking design that switches between
 * the matched and the bilinear form, and last the crossover built from such sections. The
 * crossover tests read its last design frequency to tell whether a redesign took place, and run it
 * around an effect that does nothing.
 */
#include "dsp/filters/Biquad.h"
#include "dsp/filters/CrossoverFilterSet.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

using namespace virn::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;

// |H(e^jw)| of the section, straight from its coefficients.
double digitalDb(const Biquad& q, double f, double rate)
{
    // One sample of delay at frequency f is a turn by -2 pi f / rate. The denominator below starts
    // at 1.0 because the sections are stored with a0 divided out.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * f / rate);
    const auto num = q.b0 + q.b1 * z1 + q.b2 * z1 * z1;
    const auto den = 1.0 + q.a1 * z1 + q.a2 * z1 * z1;
    return 20.0 * std::log10(std::abs(num / den));
}

// The analogue prototype in hertz: (N2 s^2 + N1 s + N0) / (s^2 + fp/Qp s + fp^2), s = j f.
double analogueDb(const AnalogueNumerator& n, double fp, double qp, double f)
{
    // No factor of 2 pi is needed, as s, fp and the numerator are all in hertz and it cancels. At
    // f = fp the denominator is j fp^2 / Qp, so a numerator of { 0, 0, fp^2 } gives a magnitude of
    // Qp: 0.7071, or -3.01 dB, for a Butterworth low-pass.
    const std::complex<double> s(0.0, f);
    const auto h = (n[0] * s * s + n[1] * s + n[2]) / (s * s + fp / qp * s + fp * fp);
    return 20.0 * std::log10(std::abs(h));
}

// Gives 24 points in equal ratios from 20 Hz up to 20 kHz, or up to 0.46 of the rate where that is
// lower. At 44.1 kHz 0.46 of the rate is 20286 Hz, so the 20 kHz cap applies there and at the
// higher rates.
std::vector<double> fitFrequencies(double rate)
{
    const double fmax = std::min(0.46 * rate, 20000.0);
    std::vector<double> f;
    for (int k = 0; k < 24; ++k)
        f.push_back(20.0 * std::pow(fmax / 20.0, k / 23.0));
    return f;
}
} // namespace

TEST(MatchedBiquad, RefusesAtItsLimitsAndLeavesTheSectionUntouched)
{
    struct Case
    {
        double f, q;
        bool accepted;
    };
    // Pairs on both sides of each limit: 21600 Hz is refused and 21595.2 Hz accepted, a Q of 0.05
    // is refused and 0.0501 accepted. The limits themselves thus belong to the refused side, and a
    // NaN frequency must be refused too.
    const Case cases[] = {
        { 0.45 * 48000.0, 0.7071, false }, { 0.4499 * 48000.0, 0.7071, true },
        { 1000.0, 0.05, false },           { 1000.0, 0.0501, true },
        { 1000.0, -1.0, false },           { std::nan(""), 0.7071, false },
    };
    for (const auto& c : cases)
    {
        // The section starts with recognisable values, so a write to a coefficient during a
        // refused design, or to the state during any design, shows up below.
        Biquad q;
        q.b0 = 7.0;
        q.b1 = 6.0;
        q.b2 = 5.0;
        q.a1 = 0.4;
        q.a2 = 0.3;
        q.s1 = 0.25;
        q.s2 = 0.125;
        const bool ok = designMatchedBiquad(q, 48000.0, MatchedKind::lowPass, { 0.0, 0.0, c.f * c.f }, c.f, c.q);
        EXPECT_EQ(ok, c.accepted) << "f=" << c.f << " q=" << c.q;
        if (!ok)
        {
            EXPECT_EQ(q.b0, 7.0);
            EXPECT_EQ(q.a2, 0.3);
        }
        EXPECT_EQ(q.s1, 0.25) << "a design never touches the state";
        EXPECT_EQ(q.s2, 0.125);
    }
}

TEST(MatchedBiquad, FollowsTheAnaloguePrototypeAtTheFitFrequencies)
{
    struct Case
    {
        const char* name;
        double rate;
        MatchedKind kind;
        double fp, qp;
        AnalogueNumerator n;
        double tolDb;
    };
    // A is the square root of the linear peak gain. With a numerator of { 1, A f/Q, f^2 } and a
    // pole Q of A Q, the response at f is A^2: for +6 dB A is 1.4125 and A^2 is 1.995.
    const double A = std::pow(10.0, 6.0 / 40.0), Ac = std::pow(10.0, -9.0 / 40.0);
    const Case cases[] = {
        { "peak 1 kHz +6 dB", 48000.0, MatchedKind::general, 1000.0, A * 1.0, { 1.0, A * 1000.0 / 1.0, 1e6 }, 0.05 },
        { "peak 9 kHz -9 dB", 48000.0, MatchedKind::general, 9000.0, Ac * 2.0, { 1.0, Ac * 9000.0 / 2.0, 81e6 }, 0.3 },
        { "peak 3 kHz at 44.1", 44100.0, MatchedKind::general, 3000.0, A * 0.7, { 1.0, A * 3000.0 / 0.7, 9e6 }, 0.1 },
        { "low-pass 800 Hz", 48000.0, MatchedKind::lowPass, 800.0, 0.70710678, { 0.0, 0.0, 640000.0 }, 0.1 },
        { "low-pass 5 kHz Q2", 96000.0, MatchedKind::lowPass, 5000.0, 2.0, { 0.0, 0.0, 25e6 }, 0.5 },
        { "high-pass 2.5 kHz", 48000.0, MatchedKind::highPass, 2500.0, 0.70710678, { 1.0, 0.0, 0.0 }, 0.5 },
    };
    for (const auto& c : cases)
    {
        Biquad q;
        ASSERT_TRUE(designMatchedBiquad(q, c.rate, c.kind, c.n, c.fp, c.qp)) << c.name;
        for (double f : fitFrequencies(c.rate))
        {
            // The allowed error grows by 0.01 dB for each decibel the target lies away from 0: the
            // 800 Hz low-pass at a target of -40 dB may be off by 0.1 + 0.4 = 0.5 dB.
            const double want = analogueDb(c.n, c.fp, c.qp, f);
            if (want < -60.0)
                continue; // deep stop band: a relative fit there says nothing
            // A relative fit: the error may grow with the depth of the stop band.
            EXPECT_NEAR(digitalDb(q, f, c.rate), want, c.tolDb + 0.01 * std::fabs(want))
                << c.name << " at " << f << " Hz";
        }
    }
}

// The fit points of a rate are worked out once and kept: a design gives the same coefficients
// whichever rates came before it, past the number of rates kept, and from threads designing at
// once.
TEST(MatchedBiquad, TheSameDesignAtAnyRateWhateverWasDesignedBefore)
{
    // Fourteen distinct rates, from 22050 to 63871 Hz.
    std::vector<double> rates;
    for (int k = 0; k < 14; ++k)
        rates.push_back(22050.0 + 3217.0 * k);
    // Returns the five coefficients without the state, so that two designs can be compared
    // exactly.
    const auto design = [](double rate) {
        Biquad q;
        const double A = std::pow(10.0, 4.0 / 40.0);
        EXPECT_TRUE(
            designMatchedBiquad(q, rate, MatchedKind::general, { 1.0, A * 2000.0 / 1.3, 4e6 }, 2000.0, A * 1.3));
        return std::array<double, 5> { q.b0, q.b1, q.b2, q.a1, q.a2 };
    };
    std::vector<std::array<double, 5>> first;
    for (const double r : rates)
        first.push_back(design(r));
    // Walking backwards gives the rates a different order of predecessors than the first pass did.
    // The decrement sits in the condition so that the unsigned index ends after 0 instead of
    // wrapping.
    for (std::size_t k = rates.size(); k-- > 0;)
        EXPECT_EQ(design(rates[k]), first[k]) << rates[k];
    std::atomic<int> differing { 0 };
    std::vector<std::thread> threads;
    // The threads share the rates and first results for reading only and report through the atomic
    // counter; t is captured by value because the loop goes on changing it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (std::size_t k = 0; k < rates.size(); ++k)
                {
                    // The four threads start at indices 0, 5, 10 and 1, so they tend to ask for
                    // different rates at the same moment.
                    const std::size_t i = (k + std::size_t(t) * 5) % rates.size();
                    if (design(rates[i]) != first[i])
                        differing.fetch_add(1);
                }
        });
    // Joining comes before the count is read, and before the locals captured by reference go out
    // of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(differing.load(), 0);
    // Rates a grid is kept for differ: a 44.1 kHz design is not a 48 kHz one.
    EXPECT_NE(design(44100.0), design(48000.0));
}

TEST(MatchedBiquad, LowPassIsThreeDecibelsDownAtItsCornerWithFirstOrderNumerator)
{
    Biquad q;
    ASSERT_TRUE(designMatchedBiquad(q, 48000.0, MatchedKind::lowPass, { 0.0, 0.0, 640000.0 }, 800.0, 0.70710678));
    // The numerator has only b0 and b1, so the section has no second-order zero term.
    EXPECT_EQ(q.b2, 0.0);
    EXPECT_NEAR(digitalDb(q, 800.0, 48000.0), -3.0103, 0.05);
    // 1 Hz stands in for DC, where 640000 / 800^2 makes the prototype's gain exactly 1.
    EXPECT_NEAR(digitalDb(q, 1.0, 48000.0), 0.0, 0.05);
}

TEST(MatchedBiquad, HighPassHasADoubleZeroAtDc)
{
    for (double f : { 2000.0, 5000.0, 15000.0 })
    {
        Biquad q;
        ASSERT_TRUE(designMatchedBiquad(q, 48000.0, MatchedKind::highPass, { 1.0, 0.0, 0.0 }, f, 0.70710678));
        // Together these two lines say the numerator is b0 (1 - z^-1)^2, which is zero at DC
        // whatever b0 is. The sign check then rules out an inverted high-pass.
        EXPECT_DOUBLE_EQ(q.b1, -2.0 * q.b0);
        EXPECT_DOUBLE_EQ(q.b2, q.b0);
        EXPECT_GT(q.b0, 0.0);
    }
}

TEST(PeakingBiquad, ZeroGainIsTheIdentityOnTheBilinearPath)
{
    // 4 kHz is above rate/24 = 2 kHz, where a real gain would get the matched design. Near zero
    // gain, numerator and denominator must cancel instead; b1 equal to a1 is the mark of the
    // bilinear section, which computes both from the same term.
    for (double gain : { 0.0, 5e-7, -5e-7 })
    {
        Biquad q;
        designPeakingBiquad(q, 48000.0, 4000.0, 1.0, gain);
        EXPECT_NEAR(q.b0, 1.0, 1e-6);
        EXPECT_NEAR(q.b1, q.a1, 1e-12);
        EXPECT_NEAR(q.b2, q.a2, 1e-6);
    }
}

TEST(PeakingBiquad, ClampsTheDesignFrequencyAndSwitchesDesignAtRateOver24)
{
    const double rate = 48000.0;
    // A cookbook section at the clamped frequency, written out here independently.
    const auto cookbook = [rate](double f, double q, double db) {
        const double A = std::pow(10.0, db / 40.0), w = 2.0 * pi * f / rate, alpha = std::sin(w) / (2.0 * q);
        const double norm = 1.0 + alpha / A;
        Biquad b;
        b.b0 = (1.0 + alpha * A) / norm;
        b.b1 = b.a1 = -2.0 * std::cos(w) / norm;
        b.b2 = (1.0 - alpha * A) / norm;
        b.a2 = (1.0 - alpha / A) / norm;
        return b;
    };
    // A request for 2 Hz must equal the section for 5 Hz, the lowest design frequency.
    Biquad low;
    designPeakingBiquad(low, rate, 2.0, 1.0, 6.0);
    const Biquad want = cookbook(5.0, 1.0, 6.0);
    EXPECT_DOUBLE_EQ(low.b0, want.b0);
    EXPECT_DOUBLE_EQ(low.a2, want.a2);

    // 1999 Hz, just under the switch at 2000 Hz, must still match the bilinear formula.
    Biquad belowSwitch;
    designPeakingBiquad(belowSwitch, rate, rate / 24.0 - 1.0, 1.0, 6.0);
    const Biquad wantBelow = cookbook(rate / 24.0 - 1.0, 1.0, 6.0);
    EXPECT_DOUBLE_EQ(belowSwitch.b0, wantBelow.b0);

    Biquad high; // 30 kHz at 48 kHz: designed at 0.49 rate, above the matched limit: bilinear
    designPeakingBiquad(high, rate, 30000.0, 1.0, 6.0);
    const Biquad wantHigh = cookbook(23520.0, 1.0, 6.0);
    EXPECT_DOUBLE_EQ(high.b0, wantHigh.b0);
    EXPECT_DOUBLE_EQ(high.b2, wantHigh.b2);

    Biquad matched; // at rate/24 and above the matched design takes over
    designPeakingBiquad(matched, rate, 8000.0, 1.0, 6.0);
    EXPECT_NE(matched.b0, cookbook(8000.0, 1.0, 6.0).b0);
    EXPECT_NEAR(digitalDb(matched, 8000.0, rate), 6.0, 0.15);
}

TEST(CrossoverFilterSet, RedesignsOnlyOnChangesAboveAFifthOfAHertz)
{
    CrossoverFilterSet x;
    x.reset();
    x.setFrequency(48000.0, 120.0f);
    EXPECT_EQ(x.lastFrequency, 120.0f);
    // The change is measured from the last designed frequency, not the last requested one: 120.25
    // is only 0.05 above the ignored 120.2 but 0.25 above 120, so it redesigns. A slow sweep in
    // tiny steps is therefore still followed.
    x.setFrequency(48000.0, 120.2f);
    EXPECT_EQ(x.lastFrequency, 120.0f);
    x.setFrequency(48000.0, 120.25f);
    EXPECT_EQ(x.lastFrequency, 120.25f);
    // Reset puts back -1, which no real cutoff comes close to, so the next call designs again.
    x.reset();
    EXPECT_EQ(x.lastFrequency, -1.0f);
}

TEST(CrossoverFilterSet, ChoosesBilinearBelowRateOver24AndForTooHighHighPass)
{
    const double rate = 48000.0;
    CrossoverFilterSet x;
    x.reset();
    x.setFrequency(rate, 150.0f); // below 2 kHz: everything bilinear
    Biquad bl;
    designBilinearLowPass(bl, rate, 150.0, butterworthQ);
    EXPECT_DOUBLE_EQ(x.lowPass[1][1].b0, bl.b0);
    designBilinearHighPass(bl, rate, 150.0, butterworthQ);
    EXPECT_DOUBLE_EQ(x.highPass[0][1].a1, bl.a1);

    // The clamp gives 0.49 x 48000 = 23520 Hz, past the 21600 Hz from which the matched design
    // refuses, so both filters must equal their bilinear forms.
    x.setFrequency(rate, 30000.0f); // clamped to 23520 Hz, at or above 0.45 rate
    designBilinearHighPass(bl, rate, 23520.0, butterworthQ);
    EXPECT_DOUBLE_EQ(x.highPass[1][0].b0, bl.b0);
    designBilinearLowPass(bl, rate, 23520.0, butterworthQ);
    EXPECT_DOUBLE_EQ(x.lowPass[0][0].b0, bl.b0) << "matched low-pass refuses, falls back per section";
}

TEST(LowBandBypass, ZeroAmountLeavesTheBufferToTheEffectAlone)
{
    CrossoverFilterSet x;
    x.reset();
    std::vector<float> l(64), r(64), sl(64), sr(64);
    for (int i = 0; i < 64; ++i)
        l[i] = r[i] = std::sin(0.1f * static_cast<float>(i));
    const std::vector<float> before = l;
    float* ch[] = { l.data(), r.data() };
    float* scratch[] = { sl.data(), sr.data() };
    // The callback does nothing, so any change in the buffer would come from the split itself. The
    // comparison is exact: even a split that summed back almost perfectly would fail.
    runWithLowBandBypass(x, 48000.0, 200.0f, 0.0f, 0.0f, ch, 2, 64, scratch, [](float* const*, int, int) {});
    EXPECT_EQ(l, before);
    EXPECT_EQ(x.lastFrequency, -1.0f) << "no split designed";
}

TEST(LowBandBypass, FullAmountWithATransparentEffectIsAnAllPass)
{
    const double rate = 48000.0;
    const int n = 8192;
    CrossoverFilterSet x;
    x.reset();
    std::vector<float> l(n, 0.0f), r(n, 0.0f), sl(n), sr(n);
    // Only the left channel gets the impulse, and its output is then the impulse response measured
    // below.
    l[0] = 1.0f;
    float* ch[] = { l.data(), r.data() };
    float* scratch[] = { sl.data(), sr.data() };
    runWithLowBandBypass(x, rate, 300.0f, 1.0f, 1.0f, ch, 2, n, scratch, [](float* const*, int, int) {});
    // The impulse response's magnitude is flat (an all-pass), not a plain copy.
    for (double f : { 50.0, 300.0, 1000.0, 8000.0 })
    {
        // A Fourier sum at the single frequency f over the whole response; its magnitude is the
        // gain there.
        std::complex<double> h = 0.0;
        for (int i = 0; i < n; ++i)
            h += static_cast<double>(l[i]) * std::polar(1.0, -2.0 * pi * f / rate * i);
        EXPECT_NEAR(20.0 * std::log10(std::abs(h)), 0.0, 0.05) << f << " Hz";
    }
    // An untouched impulse would also read 0 dB at each frequency above, so this check proves that
    // the signal really went through the split.
    EXPECT_GT(std::fabs(l[0] - 1.0f), 1e-3f);
}
