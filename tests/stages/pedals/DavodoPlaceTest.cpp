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
