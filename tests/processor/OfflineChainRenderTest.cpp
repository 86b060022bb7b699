/*
 * Renders a synthetic mono guitar signal through the offline chain and checks the samples that
 * come out. Two of the tests use a neutral rig whose output is a known scaling of the input, so
 * they can compare floats exactly; the last one uses the default rig and checks only the peak. A
 * render returns an error text, and an empty text means success.
 */
#include "processor/OfflineRenderer.h"
#include "tests/support/TestWalk.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> guitarTake(int n)
{
    juce::AudioBuffer<float> x(1, n);
    for (int i = 0; i < n; ++i)
        x.setSample(0, i,
                    static_cast<float>(0.35 * std::sin(2.0 * 3.14159265358979 * 196.0 * i / rate)
                                       + 0.15 * std::sin(2.0 * 3.14159265358979 * 2345.6 * i / rate)));
    return x;
}

// The chain with nothing that colours: no gate, no delay or reverb, no cab, no warmth, unity levels, and the CAPTURE
// amp without a capture, which passes the guitar at exactly a quarter.
virn::OfflineRenderer::Settings identity(int block)
{
    virn::OfflineRenderer::Settings s;
    s.blockSize = block;
    s.parameterValues = { { "gateOn", 0.0f },  { "slOn", 0.0f },     { "tlOn", 0.0f }, { "inGain", 0.0f },
                          { "outGain", 0.0f }, { "ampModel", 3.0f }, { "cabOn", 0.0f } };
    s.rigProperties = { { "harmWarmth", false }, { "rigTrimDb", 0.0 }, { "lrTrim", 0.0 } };
    return s;
}
} // namespace

TEST(OfflineChainRender, IdentitySetUpGivesTheInputBackAfterTheStartUpFade)
{
    const auto in = guitarTake(static_cast<int>(1.0 * rate));
    juce::AudioBuffer<float> first, second;
    ASSERT_EQ(virn::OfflineRenderer::render(in, rate, identity(512), first), "");
    ASSERT_EQ(virn::OfflineRenderer::render(in, rate, identity(512), second), "");

    EXPECT_EQ(first.getSample(0, 0), 0.0f) << "start-up silence";
    // The first 0.05 s, samples 0 to 2400 at 48 kHz, are left out for the fade. After it exact
    // equality can be asked for, because 0.25 is a power of two and scales these floats without
    // rounding.
    const int settled = static_cast<int>(0.05 * rate) + 1;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = settled; i < in.getNumSamples(); ++i)
            ASSERT_EQ(first.getSample(ch, i), 0.25f * in.getSample(0, i)) << "channel " << ch << " sample " << i;
    for (int i = 0; i < in.getNumSamples(); ++i)
        ASSERT_EQ(first.getSample(0, i), second.getSample(0, i)) << "two runs differ at " << i;
}

TEST(OfflineChainRender, BlockSizeDoesNotChangeASample)
{
    const auto in = guitarTake(static_cast<int>(0.4 * rate));
    juce::AudioBuffer<float> reference;
    ASSERT_EQ(virn::OfflineRenderer::render(in, rate, identity(512), reference), "");
    // The take has 19200 samples: 64 divides it evenly into 300 blocks, while 1000 leaves 200
    // samples over, so the list also covers a short end.
    for (int block : virn::test::walk({ 32, 64, 100, 1000, 4096 }, virn::test::blockFamily))
    {
        juce::AudioBuffer<float> out;
        ASSERT_EQ(virn::OfflineRenderer::render(in, rate, identity(block), out), "");
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(1, i), reference.getSample(1, i)) << "block " << block << " sample " << i;
    }
}

TEST(OfflineChainRender, DefaultRigStaysWithinTheLimiterCeiling)
{
    auto in = guitarTake(static_cast<int>(0.5 * rate));
    in.applyGain(2.5f); // a hot input
    juce::AudioBuffer<float> out;
    virn::OfflineRenderer::Settings s;
    s.parameterValues = { { "ampOutput", 10.0f } }; // and a loud amp, so that the limiter has work
    ASSERT_EQ(virn::OfflineRenderer::render(in, rate, s, out), "");
    // The take peaks at no more than 0.5, so the gain brings it to at most 1.25, above full scale.
    // The lower bound keeps a silent or very quiet render from passing.
    EXPECT_LE(out.getMagnitude(0, out.getNumSamples()), 0.8911f);
    EXPECT_GT(out.getMagnitude(0, out.getNumSamples()), 0.5f);
}
