// The three post EQs measured on their own output: a steady sine through the real code,
// its level read by correlation, against the analogue prototypes the designs aim at.
#include "stages/eq/GraphicEq.h"
#include "stages/eq/PeakEq.h"
#include "stages/eq/TenEq.h"
#include "tests/support/HighBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace virn
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double rate = 48000.0;
using Complex = std::complex<double>;

// Runs a sine at `hz` through `process` (stereo blocks of 128) and returns the gain in dB of
// the right channel's steady second half; the left channel must match it.
double measuredDb(double hz, const std::function<void(float* const*, int, int)>& process)
{
    const int total = int(rate), block = 128;
    std::vector<float> l(block), r(block);
    double sumSin = 0, sumCos = 0, diff = 0;
    int counted = 0;
    for (int start = 0; start < total; start += block)
    {
        for (int i = 0; i < block; ++i)
            l[i] = r[i] = float(0.25 * std::sin(2 * kPi * hz * (start + i) / rate));
        float* ch[] = { l.data(), r.data() };
        process(ch, 2, block);
        if (start < total / 2)
            continue;
        for (int i = 0; i < block; ++i)
        {
            const double ph = 2 * kPi * hz * (start + i) / rate;
            sumSin += r[i] * std::sin(ph);
            sumCos += r[i] * std::cos(ph);
            diff = std::max(diff, double(std::fabs(l[i] - r[i])));
            ++counted;
        }
    }
    EXPECT_EQ(diff, 0.0) << "channels differ at " << hz << " Hz";
    const double amplitude = 2.0 * std::hypot(sumSin, sumCos) / counted;
    return 20.0 * std::log10(amplitude / 0.25);
}

double peakingDb(double x, double gainDb, double q)
{
    const double A = std::pow(10.0, gainDb / 40.0);
    const Complex s(0.0, x);
    return 20.0 * std::log10(std::abs((s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0)));
}

// The analogue prototype of a bilinear section designed at f0, seen at f.
double warped(double f, double f0) { return std::tan(kPi * f / rate) / std::tan(kPi * f0 / rate); }

double butterworth4Db(double x) { return -10.0 * std::log10(1.0 + std::pow(x, 8.0)); }

const ParamResolver noParams;

GraphicEq preparedGraphic()
{
    GraphicEq eq(noParams);
    eq.prepare(rate, 128);
    return eq;
}

TEST(GraphicEqResponse, BandsAndCutsMatchTheirDesigns)
{
    struct Case
    {
        int band;
        float gainDb;
    };
    for (const Case c :
         { Case { 0, 12.0f }, Case { 3, -9.0f }, Case { 4, 6.0f }, Case { 6, -12.0f }, Case { 7, 4.0f } })
    {
        float gains[9] {};
        gains[c.band] = c.gainDb;
        auto eq = preparedGraphic();
        const double f0 = GraphicEq::bandCentres[c.band];
        // Centre and the half-octave edges on both sides.
        for (const double f : { f0, f0 / std::sqrt(2.0), f0 * std::sqrt(2.0) })
        {
            eq.prepare(rate, 128);
            const double got = measuredDb(
                f, [&](float* const* ch, int n, int s) { eq.processWith(ch, n, s, gains, 20.0f, 20000.0f); });
            // Below rate/24 the band is a bilinear section, warped around its centre.
            const double x = f0 >= rate / 24 ? f / f0 : warped(f, f0);
            EXPECT_NEAR(got, peakingDb(x, c.gainDb, 1.3), 0.1) << "band " << c.band << " at " << f << " Hz";
        }
    }

    // The cuts: fourth-order Butterworth, -6 dB at the corner.
    const float flat[9] {};
    for (const double f : { 50.0, 100.0, 200.0 })
    {
        auto eq = preparedGraphic();
        const double got =
            measuredDb(f, [&](float* const* ch, int n, int s) { eq.processWith(ch, n, s, flat, 100.0f, 20000.0f); });
        EXPECT_NEAR(got, butterworth4Db(1.0 / warped(f, 100.0)), 0.1) << "low cut at " << f << " Hz";
    }
    // (the matched fit drifts a little above the corner, so the checks stay at and below it)
    for (const double f : { 2500.0, 4000.0, 5000.0 })
    {
        auto eq = preparedGraphic();
        const double got =
            measuredDb(f, [&](float* const* ch, int n, int s) { eq.processWith(ch, n, s, flat, 20.0f, 5000.0f); });
        EXPECT_NEAR(got, butterworth4Db(f / 5000.0), 0.1) << "high cut at " << f << " Hz";
    }
}

TEST(GraphicEqResponse, FlatSettingsPassTheSignalUntouched)
{
    auto eq = preparedGraphic();
    const float flat[9] {};
    std::vector<float> l(256), r(256);
    for (int i = 0; i < 256; ++i)
        l[i] = r[i] = std::sin(0.1f * i) * 0.7f;
    const auto ref = l;
    float* ch[] = { l.data(), r.data() };
    eq.processWith(ch, 2, 256, flat, 20.0f, 20000.0f);
    EXPECT_EQ(l, ref);
    EXPECT_EQ(r, ref);

    // 0.005 dB is a setting, not flat: the band stays in.
    float tiny[9] {};
    tiny[4] = 0.005f;
    eq.processWith(ch, 2, 256, tiny, 20.0f, 20000.0f);
    EXPECT_TRUE(eq.bandActive[4]);
}

TEST(GraphicEqResponse, GlidesAndCutStartsWithoutTransient)
{
    // 0 -> +12 dB reaches its target within 0.01 dB after ln(12/0.01) time constants of 15 ms.
    auto eq = preparedGraphic();
    float gains[9] {};
    std::vector<float> l(48), r(48);
    float* ch[] = { l.data(), r.data() };
    eq.processWith(ch, 2, 48, gains, 20.0f, 20000.0f);
    gains[4] = 12.0f;
    int samples = 0;
    while (eq.current[4] != 12.0f && samples < int(rate))
    {
        eq.processWith(ch, 2, 48, gains, 20.0f, 20000.0f);
        samples += 48;
    }
    EXPECT_NEAR(samples / rate, std::log(12.0 / 0.01) * 0.015, 0.003);

    // A constant input meets a low cut switched in from off: its sections start settled, so
    // the output falls smoothly from the input toward the cut's steady 0. Sections started
    // from rest would pass the step nearly whole and ring below zero.
    auto dc = preparedGraphic();
    const float flat[9] {};
    std::fill(l.begin(), l.end(), 0.5f);
    std::fill(r.begin(), r.end(), 0.5f);
    dc.processWith(ch, 2, 48, flat, 20.0f, 20000.0f);
    float previous = 0.5f;
    for (int b = 0; b < 15; ++b)
    {
        std::fill(l.begin(), l.end(), 0.5f);
        std::fill(r.begin(), r.end(), 0.5f);
        dc.processWith(ch, 2, 48, flat, 100.0f, 20000.0f);
        for (int i = 0; i < 48; ++i)
        {
            EXPECT_LE(l[i], previous + 1e-6f) << b << ":" << i;
            EXPECT_GE(l[i], -1e-3f) << b << ":" << i;
            previous = l[i];
        }
    }
    EXPECT_LT(std::fabs(previous), 1e-3f);

    // One channel: channel 1's sections never run.
    auto mono = preparedGraphic();
    gains[4] = 6.0f;
    std::fill(l.begin(), l.end(), 0.5f);
    mono.processWith(ch, 1, 48, gains, 100.0f, 5000.0f);
    EXPECT_EQ(mono.bands[1][4].s1, 0.0);
    EXPECT_EQ(mono.lowCut[1][0].s1, 0.0);
}

TEST(GraphicEqResponse, AHighCutSweptAcrossItsChangeOfDesignDoesNotClick)
{
    // The high cut takes the matched design from rate/24 up to 0.45 of the rate and the bilinear
    // one outside: at 88.2, 96 and 192 kHz a sweep of its knob crosses rate/24, at 44.1 kHz it
    // crosses 0.45 of the rate. A tone well below the cut stays a smooth tone all the way: its
    // second difference is w^2 times its peak, and the glide's own re-designs add a little to
    // that; a step at the crossing is far above it.
    struct Case
    {
        double rate;
        int block;
        float fromHz, toHz;
    };
    for (const Case c :
         { Case { 44100, 64, 19000, 19890 }, Case { 44100, 97, 19890, 19000 }, Case { 88200, 128, 3000, 4500 },
           Case { 96000, 97, 3000, 5000 }, Case { 96000, 512, 5000, 3000 }, Case { 192000, 64, 6000, 10000 } })
    {
        auto eq = GraphicEq(noParams);
        eq.prepare(c.rate, c.block);
        const float flat[9] {};
        std::vector<float> l(size_t(c.block)), r(size_t(c.block));
        double y1 = 0, y2 = 0, worst = 0, peak = 0;
        const int total = int(0.8 * c.rate);
        for (int start = 0; start < total; start += c.block)
        {
            // held for 0.2 s, then swept evenly on a log scale over 0.5 s, one setting per block
            const double t = std::clamp((start / c.rate - 0.2) / 0.5, 0.0, 1.0);
            const float hz = float(c.fromHz * std::pow(double(c.toHz) / c.fromHz, t));
            for (int i = 0; i < c.block; ++i)
                l[size_t(i)] = r[size_t(i)] = float(0.3 * std::sin(2 * kPi * 220 * (start + i) / c.rate));
            float* ch[] = { l.data(), r.data() };
            eq.processWith(ch, 2, c.block, flat, 20.0f, hz);
            for (int i = 0; i < c.block; ++i)
            {
                const double y = l[size_t(i)];
                if (start > int(0.1 * c.rate))
                {
                    worst = std::max(worst, std::fabs(y - 2 * y1 + y2));
                    peak = std::max(peak, std::fabs(y));
                }
                y2 = y1;
                y1 = y;
            }
        }
        const double w = 2 * kPi * 220 / c.rate;
        EXPECT_LT(worst, 3 * w * w * peak) << c.rate << " Hz, " << c.fromHz << " to " << c.toHz
                                           << " Hz: a step of about " << worst << " against " << w * w * peak;
    }
}

TEST(PeakEqResponse, BandsMatchTheCookbookPeakingForm)
{
    struct Case
    {
        float freq, gainDb, q;
        double designedAt; // after the frequency bounds
        double designQ;
    };
    for (const Case c : { Case { 1000, 9, 2, 1000, 2 }, Case { 3000, -6, 0.7f, 3000, 0.7 }, Case { 10, 12, 1, 20, 1 },
                          Case { 30000, 6, 2, 21600, 2 }, Case { 500, 6, 0.05f, 500, 0.1 } })
    {
        for (const double f : { c.designedAt, c.designedAt / std::sqrt(2.0), c.designedAt * 1.3 })
        {
            if (f >= 0.49 * rate)
                continue;
            PeakEq eq(noParams);
            eq.prepare(rate, 128);
            const float freq[2] = { c.freq, 3000 }, gain[2] = { c.gainDb, 0 }, q[2] = { c.q, 2 };
            eq.snapTo(freq, gain, q);
            const double got =
                measuredDb(f, [&](float* const* ch, int n, int s) { eq.processWith(ch, n, s, freq, gain, q); });
            EXPECT_NEAR(got, peakingDb(warped(f, c.designedAt), c.gainDb, c.designQ), 0.1)
                << c.freq << " Hz setting, at " << f << " Hz";
        }
    }
}

TEST(PeakEqResponse, FlatBandsLeaveTheBufferAndTheGainSmoothsPerChunk)
{
    PeakEq eq(noParams);
    eq.prepare(rate, 128);
    const float freq[2] = { 1600, 3000 }, flat[2] = { 0, 0 }, q[2] = { 2, 2 };
    std::vector<float> l(77, 0.3f), r(77, -0.3f);
    float* ch[] = { l.data(), r.data() };
    eq.processWith(ch, 2, 77, freq, flat, q);
    EXPECT_EQ(l, std::vector<float>(77, 0.3f));
    EXPECT_EQ(r, std::vector<float>(77, -0.3f));

    // 0 -> +10 dB: about 63 % of the step after 20 ms; a 5-sample block is one smoothing step.
    const float boost[2] = { 10, 0 };
    const int twentyMs = int(0.02 * rate);
    std::vector<float> buf(twentyMs, 0.0f);
    float* one[] = { buf.data() };
    eq.processWith(one, 1, twentyMs, freq, boost, q);
    EXPECT_NEAR(eq.gain[0] / 10.0f, 1.0 - std::exp(-1.0), 0.01);
    const float before = eq.gain[0];
    eq.processWith(one, 1, 5, freq, boost, q);
    EXPECT_NEAR(eq.gain[0], 10.0f + (before - 10.0f) * eq.smoothing, 1e-5f);
}

TenEq preparedTen(bool freeMode)
{
    TenEq eq;
    eq.prepare(rate, 128);
    eq.freeMode = freeMode;
    return eq;
}

double shelfDb(int type, double x, double gainDb, double q)
{
    const double A = std::pow(10.0, gainDb / 40.0), rA = std::sqrt(A);
    const Complex s(0.0, x);
    const Complex h = type == TenEq::lowShelf ? A * (s * s + (rA / q) * s + A) / (A * s * s + (rA / q) * s + 1.0)
                                              : A * (A * s * s + (rA / q) * s + 1.0) / (s * s + (rA / q) * s + A);
    return 20.0 * std::log10(std::abs(h));
}

TEST(TenEqResponse, BandsMatchTheirPrototypes)
{
    // Fixed mode: the Q widens with the gain, Q 3 at 15 dB, Q 2 at 7.5 dB; beyond 15 dB acts as 15.
    struct Fixed
    {
        int band;
        float gainDb;
        double gainUsed, q;
    };
    for (const Fixed c : { Fixed { 5, 15, 15, 3 }, Fixed { 2, 7.5f, 7.5, 2 }, Fixed { 8, -20, -15, 3 } })
    {
        const double f0 = TenEq::fixedCentres[c.band];
        // The three-point fit is exact at its points; near rate/8 its skirts lean by a few
        // tenths of a dB, so there only the centre is held to the prototype.
        const double edge = f0 < rate / 10 ? std::pow(2.0, 1.0 / 6) : 1.0;
        for (const double f : { f0, f0 / edge, f0 * edge })
        {
            auto eq = preparedTen(false);
            eq.band[c.band].gain = c.gainDb;
            eq.band[c.band].frequency = 333; // fixed mode ignores it
            const double got = measuredDb(f, [&](float* const* ch, int n, int s) { eq.processSamples(ch, n, s); });
            EXPECT_NEAR(got, peakingDb(f / f0, c.gainUsed, c.q), 0.1) << "band " << c.band << " at " << f << " Hz";
        }
    }

    // Free mode: frequency and Q per band, shelves on the outer bands, 25 kHz acts as 20 kHz.
    {
        auto eq = preparedTen(true);
        eq.band[3].gain = 8;
        eq.band[3].frequency = 2000;
        eq.band[3].q = 4;
        for (const double f : { 2000.0, 1800.0, 2250.0 })
        {
            eq.snap = true;
            const double got = measuredDb(f, [&](float* const* ch, int n, int s) { eq.processSamples(ch, n, s); });
            EXPECT_NEAR(got, peakingDb(f / 2000.0, 8, 4), 0.1) << f;
        }
    }
    for (const int type : { int(TenEq::lowShelf), int(TenEq::highShelf) })
    {
        auto eq = preparedTen(true);
        const int b = type == TenEq::lowShelf ? 0 : 9;
        eq.band[b] = { type == TenEq::lowShelf ? 200.0f : 4000.0f, 6.0f, 0.7071f, true, false, -24.0f };
        for (const double f : { 50.0, 200.0, 1000.0, 4000.0, 12000.0 })
        {
            eq.snap = true;
            const double got = measuredDb(f, [&](float* const* ch, int n, int s) { eq.processSamples(ch, n, s); });
            EXPECT_NEAR(got, shelfDb(type, f / eq.band[b].frequency, 6, 0.7071), 0.1) << type << " at " << f;
        }
    }
    {
        auto eq = preparedTen(true);
        eq.band[9].gain = 6;
        eq.band[9].frequency = 25000;
        eq.band[0].gain = 6;
        eq.band[0].frequency = 10;
        std::vector<float> buf(32);
        float* ch[] = { buf.data() };
        eq.processSamples(ch, 1, 32);
        EXPECT_FLOAT_EQ(eq.smoothedFrequency[9], 20000.0f);
        EXPECT_FLOAT_EQ(eq.smoothedFrequency[0], 20.0f);
        TenEq at40;
        at40.prepare(40000.0, 128);
        at40.freeMode = true;
        at40.band[9] = eq.band[9];
        at40.processSamples(ch, 1, 32);
        EXPECT_FLOAT_EQ(at40.smoothedFrequency[9], 18000.0f);
    }

    // The framing filters: -3 dB at the (clamped) corners.
    auto eq = preparedTen(false);
    eq.highPassOn = true;
    eq.highPassFrequency = 5000; // acts as 1000 Hz
    EXPECT_NEAR(measuredDb(1000, [&](float* const* ch, int n, int s) { eq.processSamples(ch, n, s); }), -3.01, 0.1);
    auto lp = preparedTen(false);
    lp.lowPassOn = true;
    lp.lowPassFrequency = 200; // acts as 1000 Hz
    EXPECT_NEAR(measuredDb(1000, [&](float* const* ch, int n, int s) { lp.processSamples(ch, n, s); }), -3.01, 0.1);
}

TEST(TenEqResponse, FlatIsExactAndDynamicBandsFollowTheirLevel)
{
    auto eq = preparedTen(false);
    std::vector<float> l(100), r(100);
    for (int i = 0; i < 100; ++i)
        l[i] = r[i] = std::cos(0.3f * i);
    const auto ref = l;
    float* ch[] = { l.data(), r.data() };
    eq.processSamples(ch, 2, 100);
    EXPECT_EQ(l, ref);
    EXPECT_EQ(r, ref);

    // A dynamic band applies nothing below its threshold, half its gain 6 dB above it and all
    // of it from 12 dB above. The follower rides the sine's ripple a little under its peak, so
    // the half-way point reads up to 0.75 dB short.
    struct Case
    {
        float thresholdDb;
        double expectDb;
    };
    const double levelDb = 20 * std::log10(0.25); // the sine's peak, which the follower holds
    for (const Case c :
         { Case { 0.0f, 0.0 }, Case { float(levelDb - 6.0), 6.0 }, Case { float(levelDb - 18.0), 12.0 } })
    {
        auto dyn = preparedTen(false);
        dyn.band[5].gain = 12;
        dyn.band[5].dynamic = true;
        dyn.band[5].threshold = c.thresholdDb;
        const double got = measuredDb(1600, [&](float* const* ch2, int n, int s) { dyn.processSamples(ch2, n, s); });
        EXPECT_NEAR(got, c.expectDb, c.expectDb == 6.0 ? 0.75 : 0.1) << c.thresholdDb;
    }
}

TEST(TenEqResponse, ABandDraggedThroughZeroDbDoesNotClick)
{
    // A narrow band swept from boost to cut: when its gain passes 0 dB it still rings from the
    // boost. Dropping that ringing, or taking it back later from the band's old memory, is a
    // step in the output; with the ringing kept the output stays a smooth 220 Hz tone, whose
    // second difference is bounded by w^2 times its peak.
    struct Case
    {
        double rate;
        float q;
    };
    for (const Case c :
         { Case { 44100, 12 }, Case { 48000, 12 }, Case { 48000, 4 }, Case { 96000, 12 }, Case { 96000, 4 } })
    {
        TenEq eq;
        const int block = 64;
        eq.prepare(c.rate, block);
        eq.freeMode = true;
        eq.band[4].frequency = 200;
        eq.band[4].q = c.q;
        std::vector<float> l(block), r(block);
        double y1 = 0, y2 = 0, worst = 0, peak = 0;
        for (int start = 0; start < int(2 * c.rate); start += block)
        {
            const double t = start / c.rate;
            eq.band[4].gain = t < 1 ? 15.0f : float(15 * std::cos(2 * kPi * 7 * (t - 1)));
            for (int i = 0; i < block; ++i)
                l[i] = r[i] = float(0.1 * std::sin(2 * kPi * 220 * (start + i) / c.rate));
            float* ch[] = { l.data(), r.data() };
            eq.processSamples(ch, 2, block);
            for (int i = 0; i < block; ++i)
            {
                const double y = l[i];
                if (t >= 1)
                {
                    worst = std::max(worst, std::fabs(y - 2 * y1 + y2));
                    peak = std::max(peak, std::fabs(y));
                }
                y2 = y1;
                y1 = y;
            }
        }
        const double w = 2 * kPi * 220 / c.rate;
        EXPECT_LT(worst, 2 * w * w * peak) << c.rate << " Hz, Q " << c.q << ": a step of about " << worst;
    }
}

} // namespace
} // namespace virn

namespace virn
{
namespace
{
// Host automation switching band 1 or band 10 between shelf and peaking, or the whole EQ
// between its two modes, at a steady pace, with the sub-blocks split at every switch as hosts
// do for sample-accurate automation. A narrow low band whose memory is handed from one design
// to the other gains energy on every switch near its ringing rate and runs away; played right,
// the output stays within what either design gives held steady. The mode switch also moves a
// wide boosted band's Q in a step (Q 0.31 to the fixed mode's 2.5), which must not ring up.
TEST(TenEqResponse, ShelfAndModeSwitchesUnderAutomationStayInLevel)
{
    struct Case
    {
        double rate;
        int block;
        int band;
        bool modeSwitch;
        float frequency, gainDb, q;
        double periodMs;
    };
    const Case cases[] = {
        { 96000, 64, 0, false, 20, 15, 12, 16 },     { 48000, 512, 0, false, 20, 15, 12, 16 },
        { 44100, 2048, 0, false, 20, -15, 12, 10 },  { 48000, 32, 0, false, 40, 15, 12, 8 },
        { 96000, 128, 0, false, 20, -15, 12, 10 },   { 44100, 256, 9, false, 10000, 15, 12, 5 },
        { 96000, 64, 9, false, 10000, 15, 12, 20 },  { 48000, 64, 0, true, 80, 15, 12, 8 },
        { 44100, 1024, 0, false, 20, 15, 12, 1000 }, { 48000, 64, 5, true, 1000, 11, 0.31f, 50 },
    };
    const auto play = [](const Case& c, int mode) {
        // mode 0: switch; 1: held as peaking; 2: held as shelf (or in the free mode)
        TenEq eq;
        eq.prepare(c.rate, c.block);
        eq.freeMode = true;
        auto& b = eq.band[c.band];
        b.frequency = c.frequency;
        b.gain = c.gainDb;
        b.q = c.q;
        const int period = int(c.periodMs * 1e-3 * c.rate);
        std::vector<float> l(size_t(c.block)), r(size_t(c.block));
        double peak = 0;
        const int total = int(3 * c.rate);
        for (int start = 0; start < total;)
        {
            const int n = std::min({ c.block, period - start % period, total - start });
            const bool second = mode == 0 ? (start / period) % 2 == 1 : mode == 2;
            if (c.modeSwitch)
            {
                b.shelf = true;
                eq.freeMode = second;
            }
            else
                b.shelf = second;
            for (int i = 0; i < n; ++i)
            {
                const double t = (start + i) / c.rate;
                l[size_t(i)] = r[size_t(i)] =
                    float(0.1 * std::sin(2 * kPi * 110 * t) + 0.05 * std::sin(2 * kPi * 23 * t)
                          + 0.03 * std::sin(2 * kPi * 9000 * t));
            }
            float* ch[] = { l.data(), r.data() };
            eq.processSamples(ch, 2, n);
            for (int i = 0; i < n; ++i)
                peak = std::max(peak, double(std::fabs(l[size_t(i)])));
            start += n;
        }
        return peak;
    };
    for (const Case& c : cases)
    {
        const double held = std::max(play(c, 1), play(c, 2));
        EXPECT_LT(play(c, 0), 1.25 * held)
            << c.rate << " Hz, blocks of " << c.block << ", band " << c.band + 1
            << (c.modeSwitch ? ", mode" : ", shelf") << " switched every " << c.periodMs << " ms";
    }
}

// Fast host automation of a band's frequency: a square or sine LFO, or the mode switch that
// moves every band between its fixed centre and its own frequency. A narrow low shelf whose
// memory is kept word for word while its poles move gains energy at every refresh near its
// ringing rate and runs away; carried over as the same ringing, it stays within a few times
// the largest steady gain (+15 dB) of the input's peak. A high shelf swept up to the top of
// the band, where that picture no longer holds, must stay as calm as it always was.
TEST(TenEqResponse, FastFrequencySweepsUnderAutomationStayInLevel)
{
    enum Sweep
    {
        square,
        sine,
        mode,
        topSine // band 10 as a high shelf, swept between 1 kHz and the top of the band
    };
    struct Case
    {
        double rate;
        int block;
        Sweep sweep;
        float gainDb, q;
        double halfPeriodMs;
    };
    const Case cases[] = {
        { 44100, 64, square, 15, 12, 10 },  { 48000, 32, square, 15, 12, 10 },  { 96000, 64, square, 15, 12, 10 },
        { 44100, 64, sine, 15, 12, 10 },    { 96000, 32, sine, 15, 12, 10 },    { 48000, 64, mode, 15, 12, 10 },
        { 96000, 64, mode, 15, 12, 10 },    { 48000, 64, square, -15, 12, 12 }, { 48000, 64, sine, 15, 4, 16 },
        { 44100, 64, topSine, 15, 12, 50 },
    };
    const double inputPeak = 0.18, steadyGain = std::pow(10.0, 15.0 / 20.0);
    for (const Case& c : cases)
    {
        TenEq eq;
        eq.prepare(c.rate, c.block);
        eq.freeMode = true;
        auto& b = eq.band[c.sweep == topSine ? 9 : 0];
        b = { 20.0f, c.gainDb, c.q, true, false, -24.0f };
        const double half = c.halfPeriodMs * 1e-3 * c.rate;
        std::vector<float> l(size_t(c.block)), r(size_t(c.block));
        double peak = 0;
        for (int start = 0; start < int(3 * c.rate); start += c.block)
        {
            const bool up = int(start / half) % 2 == 1;
            if (c.sweep == square)
                b.frequency = up ? 80.0f : 20.0f;
            else if (c.sweep == sine)
                b.frequency = float(20.0 * std::pow(4.0, 0.5 + 0.5 * std::sin(kPi * start / half)));
            else if (c.sweep == topSine)
                b.frequency = float(1000.0 * std::pow(20.0, 0.5 + 0.5 * std::sin(kPi * start / half)));
            else
                eq.freeMode = !up;
            for (int i = 0; i < c.block; ++i)
            {
                const double t = (start + i) / c.rate;
                l[size_t(i)] = r[size_t(i)] =
                    float(0.1 * std::sin(2 * kPi * 110 * t) + 0.05 * std::sin(2 * kPi * 23 * t)
                          + 0.03 * std::sin(2 * kPi * 3000 * t));
            }
            float* ch[] = { l.data(), r.data() };
            eq.processSamples(ch, 2, c.block);
            for (int i = 0; i < c.block; ++i)
                peak = std::max(peak, double(std::fabs(l[size_t(i)])));
        }
        EXPECT_LT(peak, 3 * steadyGain * inputPeak) << c.rate << " Hz, blocks of " << c.block << ", sweep "
                                                    << int(c.sweep) << ", " << c.gainDb << " dB, Q " << c.q;
    }
}

// A player loud with the high-pass or low-pass on, the filter switched off, then back on by
// automation while playing softly. Switched off, the output must not jump from the filtered to
// the plain signal; switched on, the filter must start from where it stands now (started from
// what it held when it was switched off, it adds a step the size of the old, loud signal). Near
// either switch the output may not move from one sample to the next by more than the signal
// there moves (a little above it, for the filter's first samples).
TEST(TenEqResponse, FramingFiltersSwitchedWhilePlayingMoveWithoutAStep)
{
    struct Case
    {
        double rate;
        bool lowPass;
        float frequency;
        int block;
    };
    for (const Case c :
         { Case { 48000, false, 1000, 64 }, Case { 44100, false, 200, 512 }, Case { 96000, false, 20, 32 },
           Case { 48000, true, 1000, 64 }, Case { 44100, true, 3000, 2048 }, Case { 96000, true, 20000, 128 },
           Case { 192000, false, 1000, 97 }, Case { 88200, true, 1000, 97 } })
    {
        TenEq eq;
        eq.prepare(c.rate, c.block);
        eq.highPassFrequency = eq.lowPassFrequency = c.frequency;
        // switched off at a crest of the low tone, which a high-pass takes away
        const int offAt = int(std::lround(110.25 / 110 * c.rate)), onAt = int(2.0 * c.rate) + 17,
                  total = onAt + int(0.1 * c.rate);
        const int near = int(0.02 * c.rate);
        std::vector<float> l(size_t(c.block)), r(size_t(c.block));
        double previous = 0, previousInput = 0, offStep = 0, onStep = 0, loudStep = 0, softStep = 0;
        for (int start = 0; start < total;)
        {
            const int edge = start < offAt ? offAt : start < onAt ? onAt : total;
            const int n = std::min(c.block, edge - start);
            const bool on = start < offAt || start >= onAt;
            (c.lowPass ? eq.lowPassOn : eq.highPassOn) = on;
            for (int i = 0; i < n; ++i)
            {
                const double t = (start + i) / c.rate, level = start < offAt + near ? 1.0 : 0.1;
                l[size_t(i)] = r[size_t(i)] =
                    float(level * (0.2 * std::sin(2 * kPi * 110 * t) + 0.05 * std::sin(2 * kPi * 3000 * t)));
            }
            const std::vector<float> input(l.begin(), l.begin() + n);
            float* ch[] = { l.data(), r.data() };
            eq.processSamples(ch, 2, n);
            for (int i = 0; i < n; ++i)
            {
                const int at = start + i;
                const double step = std::fabs(l[size_t(i)] - previous);
                if (at >= offAt && at < offAt + near)
                    offStep = std::max(offStep, step);
                if (at >= onAt && at < onAt + near)
                    onStep = std::max(onStep, step);
                const double ownStep = std::fabs(input[size_t(i)] - previousInput);
                if (at > 1 && at < offAt + near)
                    loudStep = std::max(loudStep, ownStep);
                if (at > offAt + near + 1)
                    softStep = std::max(softStep, ownStep);
                previous = l[size_t(i)];
                previousInput = input[size_t(i)];
            }
            start += n;
        }
        const auto what = (c.lowPass ? "low-pass at " : "high-pass at ") + std::to_string(int(c.frequency)) + " Hz, "
                          + std::to_string(int(c.rate)) + " Hz";
        EXPECT_LT(offStep, 2 * loudStep) << what << ", switched off: a step of " << offStep
                                         << " where the signal moves " << loudStep;
        EXPECT_LT(onStep, 2 * softStep) << what << ", switched on: a step of " << onStep << " where the signal moves "
                                        << softStep;
    }
}

// Automation that moves a framing filter's frequency in one jump (a preset, a rig, a host's
// step) while a tone rings: the filter follows on a log scale like the bands, its memory rebuilt
// for each new design, so the tone bends into its new phase. Redesigned in one step with its
// memory kept, it jumps by 4 to 460 times the tone's own second difference (w^2 times its peak);
// the first redesigns near the top of the band still add a little, so ten times is the bound.
TEST(TenEqResponse, AFramingFilterMovedInOneJumpDoesNotClick)
{
    struct Case
    {
        double rate;
        bool lowPass;
        float fromHz, toHz;
        int block;
    };
    for (const Case c : { Case { 44100, true, 20000, 1000, 64 }, Case { 96000, true, 20000, 1000, 97 },
                          Case { 48000, true, 1000, 20000, 512 }, Case { 44100, false, 20, 1000, 64 },
                          Case { 96000, false, 1000, 20, 128 }, Case { 192000, true, 9000, 1000, 2048 } })
    {
        TenEq eq;
        eq.prepare(c.rate, c.block);
        (c.lowPass ? eq.lowPassOn : eq.highPassOn) = true;
        std::vector<float> l(size_t(c.block)), r(size_t(c.block));
        double y1 = 0, y2 = 0, worst = 0, peak = 0;
        const int jumpAt = int(0.5 * c.rate) + 7, total = int(0.8 * c.rate);
        for (int start = 0; start < total;)
        {
            const int n = std::min(c.block, (start < jumpAt ? jumpAt : total) - start);
            (c.lowPass ? eq.lowPassFrequency : eq.highPassFrequency) = start < jumpAt ? c.fromHz : c.toHz;
            for (int i = 0; i < n; ++i)
                l[size_t(i)] = r[size_t(i)] = float(0.3 * std::sin(2 * kPi * 220 * (start + i) / c.rate));
            float* ch[] = { l.data(), r.data() };
            eq.processSamples(ch, 2, n);
            for (int i = 0; i < n; ++i)
            {
                const double y = l[size_t(i)];
                if (start + i > int(0.3 * c.rate))
                {
                    worst = std::max(worst, std::fabs(y - 2 * y1 + y2));
                    peak = std::max(peak, std::fabs(y));
                }
                y2 = y1;
                y1 = y;
            }
            start += n;
        }
        const double w = 2 * kPi * 220 / c.rate;
        EXPECT_LT(worst, 10 * w * w * peak)
            << (c.lowPass ? "low-pass " : "high-pass ") << c.fromHz << " to " << c.toHz << " Hz at " << c.rate
            << " Hz: a step of about " << worst << " against " << w * w * peak;
    }
}

} // namespace
} // namespace virn

namespace virn
{
namespace
{
// Automation that throws a high band's gain from one end to the other (a preset, a rig, a host's
// step) under a chord of low tones: the band glides over its 12 ms, and what the output gains above
// 5 kHz, where the chord has nothing, stays below -83 dBFS. A band re-designed at every refresh
// with its memory kept word for word ticked there at -40 to -68 dBFS.
TEST(TenEqResponse, AHighBandGainThrownAcrossItsRangeDoesNotTick)
{
    struct Case
    {
        double rate;
        bool freeMode;
        int band;
        float fromDb, toDb;
        int block;
    };
    for (const Case c : { Case { 48000, false, 9, 15, -15, 128 }, Case { 48000, false, 9, -15, 15, 128 },
                          Case { 48000, true, 9, 15, -15, 128 }, Case { 44100, false, 8, -15, 15, 64 },
                          Case { 96000, false, 9, 15, -15, 97 }, Case { 48000, true, 8, 15, -15, 512 } })
    {
        TenEq eq;
        eq.prepare(c.rate, c.block);
        eq.freeMode = c.freeMode;
        eq.band[9].shelf = c.freeMode;
        eq.band[c.band].gain = c.fromDb;
        const int jumpAt = int(0.5 * c.rate) + 7, total = int(0.8 * c.rate);
        std::vector<float> l(size_t(c.block)), r(size_t(c.block)), out;
        for (int start = 0; start < total;)
        {
            const int n = std::min(c.block, (start < jumpAt ? jumpAt : total) - start);
            eq.band[c.band].gain = start < jumpAt ? c.fromDb : c.toDb;
            for (int i = 0; i < n; ++i)
            {
                const double t = (start + i) / c.rate;
                l[size_t(i)] = r[size_t(i)] = float(
                    0.2 * (std::sin(2 * kPi * 110 * t) + std::sin(2 * kPi * 164.81 * t) + std::sin(2 * kPi * 220 * t)));
            }
            float* ch[] = { l.data(), r.data() };
            eq.processSamples(ch, 2, n);
            out.insert(out.end(), l.begin(), l.begin() + n);
            start += n;
        }
        const auto h = test::highs(out, c.rate);
        const double moved = double(jumpAt) / c.rate;
        const double steady = test::loudestDb(h, c.rate, moved - 0.2, moved);
        const double around = test::loudestDb(h, c.rate, moved, moved + 0.1);
        EXPECT_LT(around, -75.0) << c.rate << " Hz, band " << c.band + 1 << (c.freeMode ? " free" : " fixed") << ", "
                                 << c.fromDb << " to " << c.toDb << " dB (steady " << steady << " dB)";
    }
}

} // namespace
} // namespace virn
