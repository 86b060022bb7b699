#include "engines/capture/WhistleTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using virn::WhistleTracker;

struct Noise
{
    uint64_t state = 12345;
    float next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0);
    }
};

// Feeds the tracker as the slot does: a faint input level (the player is silent) and an
// output that holds a steady tone over a noise floor.
struct Rig
{
    WhistleTracker tracker;
    Noise noise;
    long n = 0;
    double rate;
    int block = 256;

    explicit Rig(double r) : rate(r) { tracker.setUp(r); }

    // Returns the output's tone amplitude over the last block run.
    double inputMeanSquare = 1e-8; // -80 dB: the player is silent

    double run(int blocks, double toneHz, double toneAmp, bool limiter = true)
    {
        std::vector<float> x(static_cast<size_t>(block));
        double re = 0.0, im = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            const double inputSquares = inputMeanSquare * block;
            tracker.addInputBlock(inputSquares, block);
            for (int i = 0; i < block; ++i)
                x[static_cast<size_t>(i)] =
                    static_cast<float>(toneAmp * std::sin(2.0 * M_PI * toneHz * (n + i) / rate)) + 1e-5f * noise.next();
            tracker.process(x.data(), block, limiter);
            if (b == blocks - 1)
                for (int i = 0; i < block; ++i)
                {
                    re += x[static_cast<size_t>(i)] * std::cos(2.0 * M_PI * toneHz * (n + i) / rate);
                    im += x[static_cast<size_t>(i)] * std::sin(2.0 * M_PI * toneHz * (n + i) / rate);
                }
            n += block;
        }
        return 2.0 * std::hypot(re, im) / block;
    }

    int blocksPerHop() const { return tracker.getHop() / block; }
};

TEST(WhistleTracker, SetUpFollowsTheRate)
{
    struct Case
    {
        double rate;
        int fft;
    };
    for (const Case c : { Case { 44100, 16384 }, Case { 48000, 16384 }, Case { 96000, 32768 }, Case { 192000, 65536 } })
    {
        WhistleTracker t;
        EXPECT_FALSE(t.isSetUp());
        t.setUp(c.rate);
        EXPECT_EQ(t.getFftSize(), c.fft);
        EXPECT_EQ(t.getHop(), c.fft / 2);
    }
}

TEST(WhistleTracker, NotchesAFaintSteadyToneAndLetsItGoWhenItStops)
{
    Rig rig(48000.0);
    const int hop = rig.blocksPerHop();
    const double amp = 1e-3;
    // Hop 1 stores energy, analyses start at hop 2; searches run at analyses 8 and 16. An
    // analysis with a search is spread over the three quarters of a hop after its hop ends.
    rig.run(hop * 17, 3000.0, amp);
    EXPECT_EQ(rig.tracker.activeNotchCount(), 0);
    rig.run(hop * 3 / 4 + 1, 3000.0, amp);
    ASSERT_EQ(rig.tracker.activeNotchCount(), 1);
    EXPECT_NEAR(rig.tracker.notch(0).frequencyHz, 3000.0, 1.5);

    // Faded in over 300 ms: the tone is gone from the output.
    const double left = rig.run(static_cast<int>(0.6 * 48000 / 256), 3000.0, amp);
    EXPECT_LT(20.0 * std::log10(left / amp), -30.0);

    // The smoothed spectrum forgets the tone within about 24 analyses; three searches
    // without it after that, and the notch fades out over 300 ms.
    rig.run(hop * 24, 3000.0, 0.0);
    EXPECT_EQ(rig.tracker.activeNotchCount(), 1);
    rig.run(hop * 32, 3000.0, 0.0);
    EXPECT_EQ(rig.tracker.activeNotchCount(), 0);
}

// A host may hand the slot blocks of any size: the notch a steady whistle earns comes in at the
// same sample, so the output is the same stream whatever the cut.
TEST(WhistleTracker, OutputDoesNotDependOnTheBlockSize)
{
    const double rate = 48000.0;
    const auto render = [&](int block) {
        Rig rig(rate);
        rig.block = block;
        const int total = rig.tracker.getHop() * 20;
        std::vector<float> out;
        out.reserve(static_cast<size_t>(total));
        std::vector<float> x(static_cast<size_t>(block));
        for (int start = 0; start < total; start += block)
        {
            const int n = std::min(block, total - start);
            rig.tracker.addInputBlock(rig.inputMeanSquare * n, n);
            for (int i = 0; i < n; ++i)
                x[static_cast<size_t>(i)] =
                    static_cast<float>(1e-3 * std::sin(2.0 * M_PI * 3000.0 * (start + i) / rate))
                    + 1e-5f * rig.noise.next();
            rig.tracker.process(x.data(), n, true);
            out.insert(out.end(), x.begin(), x.begin() + n);
        }
        EXPECT_EQ(rig.tracker.activeNotchCount(), 1) << "blocks of " << block;
        return out;
    };
    const auto reference = render(512);
    for (const int block : { 32, 97, 2048 })
    {
        const auto out = render(block);
        ASSERT_EQ(out.size(), reference.size());
        double worst = 0.0;
        size_t first = out.size();
        for (size_t i = 0; i < out.size(); ++i)
        {
            const double d = std::abs(static_cast<double>(out[i]) - reference[i]);
            if (d > 0.0 && first == out.size())
                first = i;
            worst = std::max(worst, d);
        }
        EXPECT_EQ(worst, 0.0) << "blocks of " << block << " part from blocks of 512 at sample " << first << " by "
                              << 20.0 * std::log10(worst / 1e-3 + 1e-30) << " dB of the tone";
    }
}

TEST(WhistleTracker, StaysOutOfTheWayWithoutTheLimiterOrWithNoNotchesAllowed)
{
    {
        Rig rig(48000.0);
        rig.run(rig.blocksPerHop() * 20, 3000.0, 1e-3, false);
        EXPECT_EQ(rig.tracker.activeNotchCount(), 0);
        EXPECT_EQ(rig.tracker.getFramesAnalysed(), 0);
    }
    setenv("VIRN_WT_N", "0", 1);
    {
        Rig rig(48000.0);
        EXPECT_EQ(rig.tracker.getNotchLimit(), 0);
        rig.run(rig.blocksPerHop() * 20, 3000.0, 1e-3);
        EXPECT_EQ(rig.tracker.activeNotchCount(), 0);
    }
    unsetenv("VIRN_WT_N");
}

TEST(WhistleTracker, PlayedNoteOpensTheGuardAndTheNotchReturnsAfterIt)
{
    Rig rig(48000.0);
    const int hop = rig.blocksPerHop();
    rig.run(hop * 20, 3000.0, 1e-3); // notch at hop 17, its reference learnt in the hops after
    ASSERT_EQ(rig.tracker.activeNotchCount(), 1);
    ASSERT_GT(rig.tracker.notch(0).reference, 0.0);
    EXPECT_EQ(rig.tracker.notch(0).gate, 1.0);

    // A loud note on the whistle's frequency: the input is above the ceiling and the notch
    // would remove far more than the whistle alone, so its guard opens within about 10 ms.
    rig.inputMeanSquare = 1e-2;
    rig.run(static_cast<int>(0.06 * 48000 / 256), 3000.0, 0.1);
    EXPECT_TRUE(rig.tracker.notch(0).gateOpen);
    EXPECT_EQ(rig.tracker.notch(0).gate, 0.0);

    // Silent again: once the narrow notch has rung out (a 4 Hz band decays with a time
    // constant of about 80 ms) the guard closes, and the notch comes back over 300 ms.
    rig.inputMeanSquare = 1e-8;
    rig.run(static_cast<int>(0.1 * 48000 / 256), 3000.0, 1e-3);
    EXPECT_TRUE(rig.tracker.notch(0).gateOpen);
    // How soon depends on the reference the notch learnt in its first hops (0.58 s to 0.61 s
    // here as the notch came in a block earlier or later).
    rig.run(static_cast<int>(0.55 * 48000 / 256), 3000.0, 1e-3);
    EXPECT_FALSE(rig.tracker.notch(0).gateOpen);
    EXPECT_LT(rig.tracker.notch(0).gate, 1.0);
    rig.run(static_cast<int>(0.35 * 48000 / 256), 3000.0, 1e-3);
    EXPECT_EQ(rig.tracker.notch(0).gate, 1.0);
}

// A notch learns what the whistle alone removes only at its second quiet analysis after it
// is born; a phrase often starts before that. A note played across it then must still pass.
TEST(WhistleTracker, NoteCrossingANotchNotYetLearntComesThroughAndTheNotchReturnsAfterIt)
{
    Rig rig(48000.0);
    const int hop = rig.blocksPerHop();
    const double whistle = 1e-3, note = 0.1;
    rig.run(hop * 17 + hop * 3 / 4 + 1, 3000.0, whistle);
    ASSERT_EQ(rig.tracker.activeNotchCount(), 1);
    rig.run(static_cast<int>(0.2 * 48000 / 256), 3000.0, whistle); // fading in
    ASSERT_EQ(rig.tracker.notch(0).reference, 0.0);
    EXPECT_LT(20.0 * std::log10(rig.run(1, 3000.0, whistle) / whistle), -6.0);

    rig.inputMeanSquare = 1e-2;
    for (const double seconds : { 0.05, 0.3, 0.6 })
    {
        const double level = 20.0 * std::log10(rig.run(static_cast<int>(seconds * 48000 / 256), 3000.0, note) / note);
        EXPECT_NEAR(level, 0.0, 1.0) << "after " << seconds << " s more of the note";
    }

    // The pick's input falls below the ceiling while the amp still rings the note out.
    rig.inputMeanSquare = 1e-8;
    const double tail = 20.0 * std::log10(rig.run(static_cast<int>(0.3 * 48000 / 256), 3000.0, note) / note);
    EXPECT_NEAR(tail, 0.0, 1.0);

    // Then only the whistle is left: once the notch has rung out its guard closes, and the
    // notch comes back over 300 ms and takes the whistle out.
    rig.run(static_cast<int>(0.6 * 48000 / 256), 3000.0, whistle);
    EXPECT_FALSE(rig.tracker.notch(0).gateOpen);
    rig.run(static_cast<int>(0.35 * 48000 / 256), 3000.0, whistle);
    EXPECT_EQ(rig.tracker.notch(0).gate, 1.0);
    EXPECT_LT(20.0 * std::log10(rig.run(1, 3000.0, whistle) / whistle), -30.0);
}

TEST(WhistleTracker, NotchFadesOutOnceTheLimiterDisengages)
{
    Rig rig(48000.0);
    rig.run(rig.blocksPerHop() * 18, 3000.0, 1e-3);
    ASSERT_EQ(rig.tracker.activeNotchCount(), 1);
    rig.run(static_cast<int>(0.4 * 48000 / 256), 3000.0, 1e-3, false);
    EXPECT_EQ(rig.tracker.activeNotchCount(), 0);
    // Idle now: samples pass untouched.
    std::vector<float> x(256, 0.125f);
    rig.tracker.process(x.data(), 256, false);
    for (float v : x)
        EXPECT_EQ(v, 0.125f);
}

TEST(WhistleTracker, MalformedSettingsKeepTheirDefaults)
{
    struct Case
    {
        const char* count;
        const char* ceiling;
        int notchLimit;
        double ceilingDb;
    };
    for (const Case c : { Case { "40", "-60", 32, -60.0 }, Case { "-3", "abc", 32, -50.0 },
                          Case { "nan", "inf", 32, -50.0 }, Case { "7.9", "-40", 7, -40.0 } })
    {
        setenv("VIRN_WT_N", c.count, 1);
        setenv("VIRN_WT_CEIL", c.ceiling, 1);
        setenv("VIRN_WT_BW", "0", 1);
        setenv("VIRN_WT_LO", "7000", 1); // above the top of the band: both fall back
        WhistleTracker t;
        t.setUp(48000.0);
        EXPECT_EQ(t.getNotchLimit(), c.notchLimit) << c.count;
        EXPECT_EQ(t.getCeiling(), c.ceilingDb) << c.ceiling;
    }
    for (const char* name : { "VIRN_WT_N", "VIRN_WT_CEIL", "VIRN_WT_BW", "VIRN_WT_LO" })
        unsetenv(name);
    // With those defaults restored the tracker still finds its tone.
    Rig rig(48000.0);
    rig.run(rig.blocksPerHop() * 17 + rig.blocksPerHop() * 3 / 4 + 1, 3000.0, 1e-3);
    EXPECT_EQ(rig.tracker.activeNotchCount(), 1);
}

} // namespace
