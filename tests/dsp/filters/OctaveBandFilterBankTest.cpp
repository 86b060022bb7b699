/*
 * Checks an octave-band tone-matching bank in two ways: sample by sample against a second model,
 * and through properties of its internal state. The model delays the dry input, follows the energy
 * of both inputs in eight bands, turns the difference in spectral share into peaking-filter gains
 * every 16 samples, and limits the filtered output to the dry peak. The remaining tests drive the
 * bank with noise, tones or silence and then read its gains, followers and limiter directly. Each
 * bank is prepared first and given its delay afterwards.
 */
#include <gtest/gtest.h>

#include "dsp/filters/OctaveBandFilterBank.h"

#include <cmath>
#include <random>
#include <vector>

namespace virn
{
namespace
{

constexpr double kPi = 3.14159265358979323846;

// An independent double-precision model of the tone-matching bank, written from its equations.
struct ReferenceBank
{
    struct Section
    {
        // Coefficients are already divided by a0, so only a1 and a2 remain in the feedback. s1 and
        // s2 are the two state values and persist when the coefficients change, which lets the
        // peaking filters be retuned while running.
        double b0, b1, b2, a1, a2, s1 = 0, s2 = 0;
        double run(double x)
        {
            const double y = b0 * x + s1;
            // The order matters: s1 takes the previous s2, so s2 may only be overwritten
            // afterwards, and both need the new y.
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    double fs;
    int delay;
    // dryF and shF are the first smoothing stage of the band energies, dryS and shS the second. g1
    // and g2 are the same two-stage arrangement for the gains, in dB.
    double fc[8], coef[8], dryF[8] {}, shF[8] {}, dryS[8] {}, shS[8] {}, g1[8] {}, g2[8] {};
    std::vector<Section> dryBp, shBp, peq;
    std::vector<double> ring = std::vector<double>(2048, 0.0);
    int w = 0, counter = 0;
    double peak = 0, lim = 1, upd, rel, rec;

    ReferenceBank(double rate, int ringDelay) : fs(rate), delay(ringDelay)
    {
        for (int i = 0; i < 8; ++i)
        {
            fc[i] = 62.5 * std::pow(2.0, i);
            // The divisor 2.82 is twice a Q of 1.41, shared by the band-pass filters and the
            // peaking filters so that a band is corrected with the width it was measured with.
            const double wv = 2.0 * kPi * fc[i] / fs, al = std::sin(wv) / 2.82, c = std::cos(wv);
            // Band-pass with unity gain at its centre; its middle numerator coefficient is zero.
            dryBp.push_back({ al / (1 + al), 0, -al / (1 + al), -2 * c / (1 + al), (1 - al) / (1 + al) });
            // The numerator equals the denominator, so the peaking filter passes its input
            // unchanged until the first gain update.
            peq.push_back({ 1.0, -2 * c / (1 + al), (1 - al) / (1 + al), -2 * c / (1 + al), (1 - al) / (1 + al) });
            // The time constant is four periods of the centre with a floor of 4 ms: 62.5 Hz gives
            // 64 ms, while 2000 Hz would give 2 ms and is raised to 4 ms.
            coef[i] = std::exp(-1.0 / (std::max(4.0 / fc[i], 0.004) * fs));
        }
        // The shifted side gets the same coefficients but its own filter states.
        shBp = dryBp;
        // Gains move once per 16 samples, so the 20 ms time constant is divided by 16 to give the
        // factor for one update.
        upd = std::exp(-1.0 / (fs * 0.02 / 16.0));
        rel = std::exp(-1.0 / (fs * 0.3));
        rec = std::exp(-1.0 / (0.004 * fs));
    }

    double run(double dryIn, double s)
    {
        // Writing before reading makes a delay of 0 return the current sample. Adding 2048 keeps
        // the index from going negative for delays up to the ring length.
        ring[size_t(w)] = float(dryIn);
        const double d = ring[size_t((w - delay + 2048) % 2048)];
        w = (w + 1) % 2048;
        // The peak jumps up at once and falls with a 0.3 s time constant. It follows the delayed
        // dry signal, which is also the one the bands measure.
        peak = std::abs(d) > peak ? std::abs(d) : peak * rel;
        for (int i = 0; i < 8; ++i)
        {
            const double bd = dryBp[size_t(i)].run(d), bs = shBp[size_t(i)].run(s);
            dryF[i] = coef[i] * dryF[i] + (1 - coef[i]) * bd * bd;
            shF[i] = coef[i] * shF[i] + (1 - coef[i]) * bs * bs;
            dryS[i] = coef[i] * dryS[i] + (1 - coef[i]) * dryF[i];
            shS[i] = coef[i] * shS[i] + (1 - coef[i]) * shF[i];
        }
        // The counter runs from 0 to 15, so the first update falls on the 16th sample and the
        // later ones 16 samples apart.
        if (counter >= 15)
        {
            counter = 0;
            // The tiny starting sums keep the divisions below defined when both inputs are silent.
            double sd = 1e-20, ss = 1e-20;
            for (int i = 0; i < 8; ++i)
                sd += dryS[i], ss += shS[i];
            const double offsets[8] = { 3, 4, 4, 1.5, 0, 0, 0, 0 };
            for (int i = 0; i < 8; ++i)
            {
                // Each band is compared as a share of its own side's total, so an overall level
                // difference cancels. The 1e-9 keeps the logarithm finite for an empty band; with
                // silence on both sides the ratio is 1 and the result 0 dB.
                const double pd = dryS[i] / sd + 1e-9, ps = shS[i] / ss + 1e-9;
                const double db = std::min(12.0, std::max(-12.0, 10 * std::log10(pd / ps)));
                // The three lowest bands get no measured correction, and neither does a boost
                // where the shifted side holds under 1e-4 of its energy, since that would mostly
                // raise residue. Elsewhere 70 % of the difference is applied: 10 dB becomes 7, and
                // the 12 dB clamp caps it at 8.4.
                const double corr = (i < 3 || (db > 0 && ps < 1e-4)) ? 0.0 : 0.7 * db;
                const double target = corr + offsets[i];
                g1[i] = (g1[i] - target) * upd + target;
                g2[i] = (g2[i] - g1[i]) * upd + g1[i];
                // A is the square root of the linear gain, hence 40 and not 20: numerator and
                // denominator each contribute A at the centre frequency.
                const double A = std::pow(10.0, g2[i] / 40), wv = 2 * kPi * fc[i] / fs, al = std::sin(wv) / 2.82;
                auto& p = peq[size_t(i)];
                const double den = 1 + al / A;
                p.b0 = (1 + al * A) / den;
                p.b1 = p.a1 = -2 * std::cos(wv) / den;
                p.b2 = (1 - al * A) / den;
                p.a2 = (1 - al / A) / den;
            }
        }
        else
        {
            ++counter;
        }
        double y = s;
        for (auto& p : peq)
            y = p.run(y);
        // The gain recovers towards 1 with a 4 ms time constant but is cut immediately when the
        // sample needs it. With a peak of 0.05 the ceiling is about 0.07, so y = 0.9 forces a gain
        // near 0.078.
        const double g = 1 - (1 - lim) * rec;
        lim = std::min((peak * 1.4 + 1e-6) / std::max(1e-12, std::abs(y)), g);
        return lim * y;
    }
};

OctaveBandFilterBank preparedBank(double rate, int delay)
{
    OctaveBandFilterBank bank;
    bank.prepare(rate);
    // The delay is set after prepare and counts samples; 6 ms at 48 kHz is 288.
    bank.ringDelay = delay;
    return bank;
}

TEST(OctaveBandFilterBank, MatchesTheReferenceOverNoiseAndTones)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const int delay = int(std::lround(0.006 * rate));
        auto bank = preparedBank(rate, delay);
        ReferenceBank ref(rate, delay);
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 0.2f);
        double worst = 0.0;
        for (int i = 0; i < 40000; ++i)
        {
            const float dry = noise(rng) + 0.3f * float(std::sin(2 * kPi * 110.0 * i / rate));
            const float shifted = 0.7f * float(std::sin(2 * kPi * 220.0 * i / rate)) + 0.05f * noise(rng);
            const double expected = ref.run(dry, shifted);
            const double got = bank.processSample(dry, shifted);
            // The error is relative, with 1e-3 added to the divisor so that samples near a zero
            // crossing do not inflate it.
            worst = std::max(worst, std::abs(got - expected) / (std::abs(expected) + 1e-3));
        }
        EXPECT_LT(worst, 1e-4) << rate;
    }
}

TEST(OctaveBandFilterBank, CorrectionStartsAsExactUnity)
{
    auto bank = preparedBank(48000.0, 288);
    // Equality is exact on purpose: with matching numerator and denominator the filters are
    // transparent, not just close to it.
    for (const auto& c : bank.correction)
    {
        EXPECT_EQ(c.b0, 1.0);
        EXPECT_EQ(c.b1, c.a1);
        EXPECT_EQ(c.b2, c.a2);
    }
    EXPECT_EQ(bank.limiterGain, 1.0);
    EXPECT_DOUBLE_EQ(bank.centreHz[0], 62.5);
    EXPECT_DOUBLE_EQ(bank.centreHz[7], 8000.0);
    // Four periods of the centre, never below 4 ms.
    EXPECT_DOUBLE_EQ(bank.followerCoef[0], std::exp(-1.0 / (0.064 * 48000.0)));
    EXPECT_DOUBLE_EQ(bank.followerCoef[5], std::exp(-1.0 / (0.004 * 48000.0)));
}

TEST(OctaveBandFilterBank, IdenticalSpectraConvergeToTheFixedOffsets)
{
    // With no delay and the same sample on both sides, the measured shares agree and only the
    // offsets are left as targets.
    auto bank = preparedBank(48000.0, 0);
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (int i = 0; i < 48000 * 3; ++i)
    {
        const float x = noise(rng);
        bank.processSample(x, x);
    }
    const double offsets[8] = { 3, 4, 4, 1.5, 0, 0, 0, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(bank.gainDbSmooth2[i], offsets[i], 0.3) << "band " << i;
}

TEST(OctaveBandFilterBank, SilenceLeavesOnlyTheOffsetsAndTheLimiterHolds)
{
    auto bank = preparedBank(48000.0, 288);
    for (int i = 0; i < 48000; ++i)
        EXPECT_EQ(bank.processSample(0.0f, 0.0f), 0.0f);
    const double offsets[8] = { 3, 4, 4, 1.5, 0, 0, 0, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(bank.gainDbSmooth2[i], offsets[i], 1e-3);

    // A loud shifted signal over a quiet dry one never exceeds 1.4 x the dry peak.
    for (int i = 0; i < 20000; ++i)
    {
        const float dry = 0.05f * float(std::sin(0.01 * i));
        const float y = bank.processSample(dry, 0.9f * float(std::sin(0.03 * i)));
        // The bank updates dryPeak while processing, so the value read here is the one that
        // limited this sample. The extra 1e-7 allows for rounding to float.
        ASSERT_LE(std::abs(y), bank.dryPeak * 1.4 + 1e-6 + 1e-7) << i;
    }
    // Measured corrections stay within +-8.4 dB before the offsets.
    for (int i = 0; i < 8; ++i)
    {
        // 8.4 is 0.7 times the 12 dB clamp. One-pole smoothing cannot overshoot its target, so the
        // smoothed gain obeys the same bound.
        EXPECT_LE(bank.gainDbSmooth2[i], 8.4 + offsets[i] + 1e-9);
        EXPECT_GE(bank.gainDbSmooth2[i], -8.4 + offsets[i] - 1e-9);
    }
}

TEST(OctaveBandFilterBank, EngagingResetsFromAClearedState)
{
    auto bank = preparedBank(48000.0, 10);
    for (int i = 0; i < 1000; ++i)
        bank.processSample(0.5f, 0.5f);
    // Clearing the flag makes the next call reset before it processes. One sample has then been
    // written, hence ringWrite 1, and a peak of exactly 0 shows that neither the old peak nor the
    // 0.5 samples in the ring survived.
    bank.engaged = false;
    bank.processSample(0.0f, 0.0f);
    EXPECT_TRUE(bank.engaged);
    EXPECT_EQ(bank.ringWrite, 1);
    EXPECT_EQ(bank.dryPeak, 0.0);
    EXPECT_EQ(bank.ringDelay, 10) << "a reset keeps the delay";
}

// Rates at which the top bands reach half the rate (a desktop sound card offers 11025 and
// 12000 Hz): the bands that cannot exist there measure nothing and correct nothing, and the
// bank keeps its output finite, within its limiter and true to the bands that do exist. At
// 8 and 16 kHz the top band sits exactly on a multiple of half the rate.
TEST(OctaveBandFilterBank, BandsAtOrAboveHalfTheRateStayOutOfTheMeasurement)
{
    for (const double rate : { 8000.0, 11025.0, 12000.0, 16000.0, 22050.0 })
    {
        auto bank = preparedBank(rate, int(std::lround(0.006 * rate)));
        std::mt19937 rng(11);
        std::normal_distribution<float> noise(0.0f, 0.2f);
        bool finite = true, limited = true;
        for (int i = 0; i < int(rate * 2); ++i)
        {
            const float x = noise(rng);
            // The 0.8 scales every band alike, so the shares, and with them the expected
            // corrections, are unaffected.
            const float y = bank.processSample(x, 0.8f * x);
            finite = finite && std::isfinite(y);
            limited = limited && std::abs(y) <= bank.dryPeak * 1.4 + 1e-6 + 1e-7;
        }
        EXPECT_TRUE(finite) << rate;
        EXPECT_TRUE(limited) << rate;
        const double offsets[8] = { 3, 4, 4, 1.5, 0, 0, 0, 0 };
        for (int b = 0; b < 8; ++b)
        {
            EXPECT_TRUE(std::isfinite(bank.gainDbSmooth2[b])) << rate << " band " << b;
            // The comparison includes equality: at 16 kHz the 8000 Hz band sits exactly on half
            // the rate and must stay at 0. At 22050 Hz all eight bands lie below the limit, so
            // none takes this branch.
            if (bank.centreHz[b] >= 0.5 * rate)
            {
                EXPECT_EQ(bank.drySlow[b], 0.0) << rate << " band " << b;
                EXPECT_EQ(bank.shiftedSlow[b], 0.0) << rate << " band " << b;
            }
            else // the same spectrum on both sides: only the fixed offsets remain
                EXPECT_NEAR(bank.gainDbSmooth2[b], offsets[b], 0.3) << rate << " band " << b;
        }
    }
}

} // namespace
} // namespace virn
