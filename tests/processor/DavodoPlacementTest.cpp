#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "tests/support/CountingAllocator.h"

#include <cmath>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

// Two seconds of a 220 Hz note through a prepared chain A; returns the left output.
std::vector<float> playNote(bool davodoOn, bool pre, long* allocations = nullptr)
{
    auto p = test::makePrepared(rate, block);
    test::setPlain(*p, "auOn", davodoOn ? 1.0f : 0.0f);
    test::setPlain(*p, "auPre", pre ? 1.0f : 0.0f);
    test::setPlain(*p, "auLevel", 50.0f);
    test::pumpMessages();
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    out.reserve((size_t)(2.0 * rate) + block);
    double phase = 0.0;
    const long before = test::countedAllocations.load();
    test::CountAllocations counting;
    for (int b = 0; b < (int)(2.0 * rate) / block; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const float s = 0.2f * (float)std::sin(phase);
            phase += 2.0 * M_PI * 220.0 / rate;
            buffer.setSample(0, i, s);
            buffer.setSample(1, i, s);
        }
        p->processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    if (allocations != nullptr)
        *allocations = test::countedAllocations.load() - before;
    return out;
}
} // namespace

// The DAVODO synth plays from the pedal board's fixed step (an unchanged chain differs from itself
// by nothing at all): switched on it changes the output,
// in front of the amp and after the cabinet alike, stays finite and within the limiter, and its
// first start and playing allocate nothing.
TEST(DavodoPlacement, SynthPlaysFromTheBoardsFixedStep)
{
    const auto dry = playNote(false, false);
    for (const bool pre : { true, false })
    {
        long allocations = -1;
        const auto wet = playNote(true, pre, &allocations);
        EXPECT_EQ(allocations, 0) << "pre " << pre;
        ASSERT_EQ(wet.size(), dry.size());
        double difference = 0.0, level = 0.0;
        for (size_t i = wet.size() / 2; i < wet.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(wet[i]) && std::abs(wet[i]) <= 1.0f) << pre;
            difference += (double)(wet[i] - dry[i]) * (wet[i] - dry[i]);
            level += (double)dry[i] * dry[i];
        }
        EXPECT_GT(level, 0.0);
        EXPECT_GT(10.0 * std::log10(difference / level + 1e-30), -40.0) << "pre " << pre;
    }
}
