#include "tests/support/ChainTestParams.h"

#include "chain/ChainRenderer.h"
#include "stages/pedals/DavodoPlace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

// Picked notes that die away fast (palm-muted), with a silent gap before each.
std::vector<float> mutedNotes()
{
    std::vector<float> x((size_t)rate, 0.0f);
    for (size_t start = 4800; start + 9600 < x.size(); start += 12000)
        for (size_t i = 0; i < 9600; ++i)
            x[start + i] = 0.5f * std::exp(-(float)i / (0.02f * (float)rate))
                           * (float)std::sin(2.0 * M_PI * 110.0 * (double)i / rate);
    return x;
}

std::vector<float> play(DavodoPlace& place, ChainRenderer& renderer, std::vector<float> x)
{
    juce::AudioBuffer<float> host(2, block);
    for (size_t at = 0; at + block <= x.size(); at += block)
    {
        ChainBlock b { renderer, host };
        b.numSamples = block;
        b.mono = x.data() + at;
        b.bassModeActive = true; // keeps the hiss filter out of this test
        place.process(b, b.mono, block);
    }
    return x;
}
} // namespace

// Chain B's fixed step reads PALM TIGHT's switch from chain A: chain B's own switch is left as
// its rig has it and does not count.
TEST(DavodoPlace, ChainBFollowsChainAsPalmTightSwitch)
{
    test::ChainTestParams a, b;
    ChainRenderer renderer { true };
    renderer.bindParameters(b.resolver());
    renderer.prepare(rate, block);
    DavodoPlace placeA(a.resolver()), placeB(b.resolver());
    placeB.readSwitchFrom(placeA);
    placeB.prepare(rate, block);
    const auto x = mutedNotes();

    a.set("ptOn", 0.0f);
    b.set("ptOn", 1.0f);
    EXPECT_EQ(play(placeB, renderer, x), x);

    a.set("ptOn", 1.0f);
    b.set("ptOn", 0.0f);
    EXPECT_NE(play(placeB, renderer, x), x);
}

namespace
{
struct PalmSwitchRun
{
    std::vector<float> in, out;
};

// Plays through chain A's fixed step with PALM TIGHT switched at the given blocks.
PalmSwitchRun playSwitching(std::vector<float> in, const std::vector<std::pair<size_t, float>>& switches)
{
    test::ChainTestParams params;
    ChainRenderer renderer { false };
    renderer.bindParameters(params.resolver());
    renderer.prepare(rate, block);
    DavodoPlace place(params.resolver());
    place.prepare(rate, block);
    juce::AudioBuffer<float> host(2, block);
    PalmSwitchRun run { in, in };
    for (size_t at = 0; at + block <= run.out.size(); at += block)
    {
        for (const auto& [when, value] : switches)
            if (when == at)
                params.set("ptOn", value);
        ChainBlock b { renderer, host };
        b.numSamples = block;
        b.mono = run.out.data() + at;
        b.bassModeActive = true; // keeps the hiss filter out of this test
        place.process(b, b.mono, block);
    }
    return run;
}

float largestBend(const std::vector<float>& x, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = std::max<size_t>(from, 2); i < to; ++i)
        m = std::max(m, std::abs(x[i] - 2.0f * x[i - 1] + x[i - 2]));
    return m;
}
} // namespace

// The switch under the foot while notes ring. Off in the middle of a cut tail: the low band
// comes back without a step in the wave. On during a soft held note, after the pedal was left
// just behind a loud pick: the note is not ducked by what the pedal remembered of that pick.
TEST(DavodoPlace, PalmTightSwitchesWithoutStepsOrDucks)
{
    {
        const size_t off = 161 * block; // 79 ms into the second muted note, its low band cut
        const auto run = playSwitching(mutedNotes(), { { 0, 1.0f }, { off, 0.0f } });
        const size_t window = size_t(0.005 * rate);
        EXPECT_LT(largestBend(run.out, off - window, off + window),
                  10.0f * largestBend(run.in, off - window, off + window));
        // Once faded out the step passes the notes untouched.
        for (size_t i = off + size_t(0.03 * rate); i < run.out.size(); ++i)
            ASSERT_EQ(run.out[i], run.in[i]) << i;
    }
    {
        std::vector<float> x((size_t)rate, 0.0f);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = (double)i / rate;
            x[i] = t < 0.3 ? 0.5f * (float)(std::exp(-t / 0.02) * std::sin(2.0 * M_PI * 110.0 * t))
                           : 0.05f * (float)std::sin(2.0 * M_PI * 110.0 * t);
        }
        const size_t off = 20 * block, on = 300 * block; // left 53 ms after the pick, back at 0.8 s
        const auto run = playSwitching(x, { { 0, 1.0f }, { off, 0.0f }, { on, 1.0f } });
        double in = 0, out = 0;
        for (size_t i = on; i < on + size_t(0.2 * rate); ++i)
        {
            in += (double)run.in[i] * run.in[i];
            out += (double)run.out[i] * run.out[i];
        }
        EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 1.0);
    }
}
