// The dual rig's A/B mix measured on its output: a stand-in chain B plays a known signal,
// chain A's work channels carry another, and levels, delays and the low-end split are read
// back against the pan law and the 120 Hz Linkwitz-Riley split computed here.
#include "stages/dual/DualRigMix.h"
#include "chain/ChainRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace virn
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

struct Params
{
    struct Slot
    {
        std::atomic<float> value { 0.0f };
        const std::atomic<float>* pointer = &value;
    };
    std::map<std::string, std::unique_ptr<Slot>> slots;
    Params()
    {
        for (const auto& [id, v] : std::map<std::string, float> { { "dualOn", 1 },
                                                                  { "aLevel", 0 },
                                                                  { "aPan", -1 },
                                                                  { "bLevel", 0 },
                                                                  { "bPan", 1 },
                                                                  { "bPhase", 0 },
                                                                  { "bDelay", 0 } })
        {
            slots[id] = std::make_unique<Slot>();
            slots[id]->value = v;
        }
    }
    void set(const char* id, float v) { slots.at(id)->value = v; }
    ParamResolver resolver()
    {
        return [this](const char* id) -> const std::atomic<float>* const* {
            auto it = slots.find(id);
            return it == slots.end() ? nullptr : &it->second->pointer;
        };
    }
};

struct FakeChainB : DualRigLink
{
    std::function<float(long, int)> signal = [](long, int) { return 0.0f; };
    long position = 0;
    int latencyA = 0, latencyB = 0, published = -1;
    bool renderChainB(juce::AudioBuffer<float>& io, bool) noexcept override
    {
        for (int i = 0; i < io.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                io.setSample(c, i, signal(position + i, c));
        position += io.getNumSamples();
        return true;
    }
    int chainLatency(bool b) const noexcept override { return b ? latencyB : latencyA; }
    void publishLatency(int samples) noexcept override { published = samples; }
};

struct Rig
{
    Params params;
    FakeChainB chainB;
    ChainRenderer rendererA, rendererB { true };
    juce::AudioBuffer<float> host { 2, block };
    std::vector<float> mono = std::vector<float>(block);
    DualRigMix mix { params.resolver(), &chainB, &rendererB };

    Rig() { rendererA.prepare(rate, block); }
    void prepare() { mix.prepare(rate, block); }

    // Runs `seconds` of chain A's signal `a(t, channel)` and keeps the output.
    void run(double seconds, const std::function<float(long, int)>& a, int channels = 2)
    {
        const long total = (long(seconds * rate) + block - 1) / block * block;
        out[0].assign(size_t(total), 0.0f);
        out[1].assign(size_t(total), 0.0f);
        for (long start = 0; start < total; start += block)
        {
            ChainBlock b { rendererA, host };
            b.numSamples = block;
            b.mono = mono.data();
            b.numWork = channels;
            for (int c = 0; c < channels; ++c)
            {
                b.work[c] = host.getWritePointer(c);
                for (int i = 0; i < block; ++i)
                    b.work[c][i] = a(t + i, c);
            }
            mix.feedStage().process(b);
            mix.process(b);
            for (int c = 0; c < channels; ++c)
                std::copy(b.work[c], b.work[c] + block, out[c].begin() + start);
            t += block;
        }
    }

    // Level in dB of channel c's last half second at `hz`, by correlation.
    double levelDb(int c, double hz) const
    {
        double s = 0, k = 0;
        const long n = long(0.5 * rate), from = long(out[c].size()) - n, t0 = t - long(out[c].size());
        for (long i = from; i < long(out[c].size()); ++i)
        {
            const double ph = 2 * M_PI * hz * double(t0 + i) / rate;
            s += out[c][size_t(i)] * std::sin(ph);
            k += out[c][size_t(i)] * std::cos(ph);
        }
        return 20 * std::log10(2 * std::hypot(s, k) / n);
    }

    long t = 0;
    std::vector<float> out[2];
};

std::function<float(long, int)> sine(double hz, float amplitude = 1.0f)
{
    return [=](long t, int) { return amplitude * float(std::sin(2 * M_PI * hz * double(t) / rate)); };
}

// Fourth-order Linkwitz-Riley low side at 120 Hz: a squared second-order Butterworth.
double lowSideDb(double hz) { return 20 * std::log10(1.0 / (1.0 + std::pow(hz / 120.0, 4.0))); }

TEST(DualRigMix, DefaultsSplitHardAndTakeTheLowEndFromTheLouderRig)
{
    struct Case
    {
        const char* what;
        double hz;
        float aLevelDb, bLevelDb;
        bool aPlays; // the signal is on chain A (else on chain B)
        double leftDb, rightDb;
    };
    const double up = 20 * std::log10(std::sqrt(2.0)); // a hard-panned rig's mid at +3 dB
    const Case cases[] = {
        { "A's highs stay left", 1000, 0, 0, true, up, -200 },
        { "B's highs stay right", 1000, 0, 0, false, -200, up },
        { "A's bass on both sides (A louder or equal)", 50, 0, 0, true, up, up + lowSideDb(50) },
        { "B's bass is dropped while A is the louder rig", 50, 0, -6, false, -200,
          up - 6 + 20 * std::log10(1 - 1 / (1 + std::pow(50 / 120.0, 4.0))) },
        { "B quieter than -40 dB: no split, each side keeps its own low end", 50, 0, -60, true, up, -200 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.params.set("aLevel", c.aLevelDb);
        rig.params.set("bLevel", c.bLevelDb);
        rig.prepare();
        const auto s = sine(c.hz);
        if (c.aPlays)
            rig.run(1.5, s);
        else
        {
            rig.chainB.signal = s;
            rig.run(1.5, [](long, int) { return 0.0f; });
        }
        const auto check = [&](int ch, double expect) {
            if (expect < -100)
                EXPECT_LT(rig.levelDb(ch, c.hz), -30) << c.what << ", channel " << ch;
            else
                EXPECT_NEAR(rig.levelDb(ch, c.hz), expect, 0.1) << c.what << ", channel " << ch;
        };
        check(0, c.leftDb);
        check(1, c.rightDb);
    }
}

TEST(DualRigMix, CentredRigsSumAndAnOffMixLeavesChainA)
{
    // Both pans at 0: each rig at unity in both channels.
    Rig rig;
    rig.params.set("aPan", 0);
    rig.params.set("bPan", 0);
    rig.prepare();
    rig.chainB.signal = [](long t, int c) { return c == 0 ? 0.25f * float(std::sin(0.01 * double(t))) : -0.125f; };
    const auto a = [](long t, int c) { return c == 0 ? 0.5f * float(std::cos(0.003 * double(t))) : 0.0625f; };
    rig.run(0.1, a);
    for (long i = 0; i < long(rig.out[0].size()); ++i)
    {
        const long t = i; // the rig started at 0
        ASSERT_NEAR(rig.out[0][size_t(i)], a(t, 0) + 0.25f * float(std::sin(0.01 * double(t))), 1e-5f) << i;
        ASSERT_NEAR(rig.out[1][size_t(i)], a(t, 1) - 0.125f, 1e-5f) << i;
    }

    // Dual off and faded: chain A passes untouched and chain B is no longer run.
    Rig off;
    off.params.set("dualOn", 0);
    off.prepare();
    const auto s = sine(440, 0.3f);
    off.run(0.05, s);
    EXPECT_FALSE(off.mix.fedThisBlock());
    EXPECT_EQ(off.chainB.position, 0);
    for (long i = 0; i < long(off.out[0].size()); ++i)
        ASSERT_EQ(off.out[0][size_t(i)], s(i, 0));

    // A mono work channel: chain A crossfaded with the mix's (L + R)/2.
    Rig mono;
    mono.params.set("aPan", 0);
    mono.params.set("bPan", 0);
    mono.prepare();
    mono.chainB.signal = [](long, int c) { return c == 0 ? 0.2f : 0.4f; };
    mono.run(
        0.05, [](long, int) { return 0.1f; }, 1);
    EXPECT_NEAR(mono.out[0].back(), 0.1f + (0.2f + 0.4f) / 2, 1e-5f);
}

TEST(DualRigMix, LatenciesAlignAndBDelays)
{
    struct Case
    {
        int latencyA, latencyB;
        float bDelayMs;
        bool impulseOnA;
        int expectDelay;
        int expectPublished;
    };
    for (const Case c :
         { Case { 0, 10, 0, true, 10, 10 }, Case { 30, 10, 0, false, 20, 30 }, Case { 0, 0, 20, false, 960, 0 } })
    {
        Rig rig;
        rig.params.set("aPan", 0);
        rig.params.set("bPan", 0);
        rig.params.set("bDelay", c.bDelayMs);
        rig.chainB.latencyA = c.latencyA;
        rig.chainB.latencyB = c.latencyB;
        rig.prepare();
        const long at = long(1.2 * rate); // after the 800 ms glide
        const auto impulse = [=](long t, int) { return t == at ? 1.0f : 0.0f; };
        if (c.impulseOnA)
            rig.run(1.3, impulse);
        else
        {
            rig.chainB.signal = impulse;
            rig.run(1.3, [](long, int) { return 0.0f; });
        }
        EXPECT_EQ(rig.chainB.published, c.expectPublished);
        long peak = at;
        for (long i = at; i < long(rig.out[0].size()); ++i)
            if (std::fabs(rig.out[0][size_t(i)]) > std::fabs(rig.out[0][size_t(peak)]))
                peak = i;
        EXPECT_EQ(peak - at, c.expectDelay);
        EXPECT_NEAR(rig.out[0][size_t(peak)], 1.0f, 1e-5f) << "an integer delay reads the sample exactly";
    }
}

// Flipping chain B's polarity turns over chain B and nothing else: the shared bass of the
// split keeps the polarity of the rig it comes from, so it stays in phase on both sides and
// survives a mono sum.
TEST(DualRigMix, PhaseBFlipsOnlyChainBInTheSharedBass)
{
    struct Case
    {
        const char* what;
        float aLevelDb, bLevelDb;
        bool aPlays; // the 50 Hz tone is on chain A (else on chain B), the other chain is silent
        bool phase;
        double monoDb; // (L + R) / 2 at 50 Hz
        double sign;   // of the correlation of R's 50 Hz with L's
    };
    const double low = lowSideDb(50), up = 20 * std::log10(std::sqrt(2.0));
    // L and R each carry the tone at +3 dB on the low side of the split (plus the high side on
    // the playing rig's own channel), in phase: the mono sum is their average.
    const double both = 20 * std::log10(0.5 * (std::pow(10, up / 20) + std::pow(10, (up + low) / 20)));
    const Case cases[] = {
        { "A's bass, PHASE B off", 0, 0, true, false, both, 1 },
        { "A's bass, PHASE B on: A is not turned over on the right", 0, 0, true, true, both, 1 },
        { "B louder, B's bass, PHASE B on: turned over on both sides", -6, 0, false, true,
          20 * std::log10(0.5 * (std::pow(10, (up - 6 + low) / 20) + std::pow(10, up / 20))), 1 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.params.set("aLevel", c.aLevelDb);
        rig.params.set("bLevel", c.bLevelDb);
        rig.params.set("bPhase", c.phase ? 1.0f : 0.0f);
        rig.prepare();
        const auto tone = sine(50);
        const auto silent = [](long, int) { return 0.0f; };
        if (c.aPlays)
            rig.run(1.5, tone);
        else
        {
            rig.chainB.signal = tone;
            rig.run(1.5, silent);
        }
        const long n = long(0.5 * rate), total = long(rig.out[0].size()), t0 = rig.t - total;
        double s = 0, k = 0, lr = 0;
        for (long i = total - n; i < total; ++i)
        {
            const double m = 0.5 * (double(rig.out[0][size_t(i)]) + rig.out[1][size_t(i)]);
            const double ph = 2 * M_PI * 50 * double(t0 + i) / rate;
            s += m * std::sin(ph);
            k += m * std::cos(ph);
            lr += double(rig.out[0][size_t(i)]) * rig.out[1][size_t(i)];
        }
        EXPECT_NEAR(20 * std::log10(2 * std::hypot(s, k) / n), c.monoDb, 0.2) << c.what;
        EXPECT_GT(lr * c.sign, 0.0) << c.what << ": the two sides' bass is in phase";
    }
}

} // namespace
} // namespace virn
