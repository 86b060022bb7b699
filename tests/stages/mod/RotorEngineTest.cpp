#include "stages/mod/RotorEngine.h"

#include "support/CountingAllocator.h"
#include "support/ModulationSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using virn::dsp::RotorEngine;

TEST(RotorEngine, LinesAreSizedForTenMillisecondsAtEveryRate)
{
    struct Case
    {
        double rate;
        int length;
    };
    for (const auto c : { Case { 22050.0, 256 }, Case { 44100.0, 512 }, Case { 48000.0, 512 }, Case { 96000.0, 1024 } })
    {
        RotorEngine r;
        r.prepare(c.rate);
        EXPECT_EQ(r.hornLeft.length(), c.length) << c.rate;
        EXPECT_EQ(r.drumRight.length(), c.length) << c.rate;
    }
}

// The SPINAR switch-on prepares again on the audio thread: at the prepared rate that only clears.
TEST(RotorEngine, PrepareAtThePreparedRateNeitherAllocatesNorKeepsState)
{
    RotorEngine r;
    r.prepare(48000.0);
    auto x = virn::test::sine(300.0, 48000.0, 4800);
    auto y = x;
    r.process(x.data(), y.data(), 4800, true, 0.5f, 0.5f);
    const long before = virn::test::countedAllocations.load();
    {
        virn::test::CountAllocations counting;
        r.prepare(48000.0);
    }
    EXPECT_EQ(virn::test::countedAllocations.load(), before);
    EXPECT_EQ(r.hornPhase, 0.0);
    EXPECT_EQ(r.drumPhase, 0.25);
    EXPECT_FLOAT_EQ(r.hornSpeed, 0.8f);
    for (float v : r.hornLeft.data)
        ASSERT_EQ(v, 0.0f);
}

TEST(RotorEngine, SilenceStaysSilentAndAnEmptyCallChangesNothing)
{
    for (float drive : { 0.0f, 0.8f })
    {
        RotorEngine r;
        r.prepare(48000.0);
        std::vector<float> l(2048, 0.0f), rr(2048, 0.0f);
        r.process(l.data(), rr.data(), 2048, false, drive, 0.5f);
        EXPECT_EQ(virn::test::peakAbs(l), 0.0f);
        EXPECT_EQ(virn::test::peakAbs(rr), 0.0f);
    }
    RotorEngine r;
    r.prepare(48000.0);
    r.process(nullptr, nullptr, 0, true, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(r.hornSpeed, 0.8f);
    EXPECT_EQ(r.drive, 0.0f);
}

// Speeds after 0.7 s of fast from slow: 0.8 + 6 (1 - e^-1) for the horn, 0.67 + 5.23 (1 - e^-0.2)
// for the drum.
TEST(RotorEngine, RotorInertiaSeparatesTheSpeeds)
{
    RotorEngine r;
    r.prepare(48000.0);
    std::vector<float> l(33600, 0.0f), rr(33600, 0.0f);
    r.process(l.data(), rr.data(), 33600, true, 0.0f, 0.5f);
    EXPECT_NEAR(r.hornSpeed, 0.8 + 6.0 * (1.0 - std::exp(-1.0)), 0.01);
    EXPECT_NEAR(r.drumSpeed, 0.67 + 5.23 * (1.0 - std::exp(-0.2)), 0.01);
}

// Turns per second of a rotor heard on a tone it carries: the upward crossings of the tone's
// envelope (one value per tone period) through its mean, from the first to the last, over the
// samples from `from` on.
double turnsPerSecond(const std::vector<float>& y, double rate, double toneHz, int from)
{
    const int window = int(std::lround(rate / toneHz));
    const auto e = virn::test::envelope(y, window, from);
    double mean = 0.0;
    for (float v : e)
        mean += v;
    mean /= double(e.size());
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < e.size(); ++i)
        if (e[i - 1] < mean && e[i] >= mean)
        {
            const double at = double(i - 1) + (mean - e[i - 1]) / (e[i] - e[i - 1]);
            first = first < 0.0 ? at : first;
            last = at;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) / ((last - first) * window / rate);
}

// Long after a speed change both rotors turn at the speeds of the switch, FAST 6.8 Hz (horn) and
// 5.9 Hz (drum), SLOW 0.8 and 0.67 Hz, at every rate: the glide does not stop short of them.
TEST(RotorEngine, TheRotorsReachTheirSpeedsAtEveryRate)
{
    struct Band
    {
        double toneHz, fastHz, slowHz;
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto band : { Band { 4000.0, 6.8, 0.8 }, Band { 100.0, 5.9, 0.67 } })
        {
            RotorEngine r;
            r.prepare(rate);
            const int settle = int(30 * rate), measure = int(12 * rate);
            for (const bool fast : { true, false })
            {
                auto l = virn::test::sine(band.toneHz, rate, settle + measure);
                auto rr = l;
                r.process(l.data(), rr.data(), settle + measure, fast, 0.0f, 0.5f);
                const double expected = fast ? band.fastHz : band.slowHz;
                EXPECT_NEAR(turnsPerSecond(l, rate, band.toneHz, settle), expected, 0.004 * expected)
                    << rate << " Hz, tone " << band.toneHz << (fast ? ", FAST" : ", SLOW");
            }
        }
}

// The horn's facing modulates a treble tone at the horn's speed: slow 0.8 Hz, and the two sides
// half a turn apart (one loud while the other is quiet).
TEST(RotorEngine, TheHornTurnsAtItsSpeedAndTheSidesAreHalfATurnApart)
{
    const double rate = 48000.0;
    RotorEngine r;
    r.prepare(rate);
    const int n = int(rate * 5);
    auto l = virn::test::sine(5000.0, rate, n);
    auto rr = l;
    r.process(l.data(), rr.data(), n, false, 0.0f, 1.0f);
    const int window = 480; // 10 ms
    const auto el = virn::test::envelope(l, window, int(rate));
    const auto er = virn::test::envelope(rr, window, int(rate));
    const double period = virn::test::periodOf(el, 60, 200) * window / rate;
    EXPECT_NEAR(period, 1.0 / 0.8, 0.03);
    double corr = 0.0, aa = 0.0, bb = 0.0, ml = 0.0, mr = 0.0;
    for (size_t i = 0; i < el.size(); ++i)
    {
        ml += el[i];
        mr += er[i];
    }
    ml /= double(el.size());
    mr /= double(er.size());
    for (size_t i = 0; i < el.size(); ++i)
    {
        corr += (el[i] - ml) * (er[i] - mr);
        aa += (el[i] - ml) * (el[i] - ml);
        bb += (er[i] - mr) * (er[i] - mr);
    }
    EXPECT_LT(corr / std::sqrt(aa * bb), -0.8);
}

} // namespace
