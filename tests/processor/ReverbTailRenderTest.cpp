// The reverb's Decay knob is the time the tail of the whole chain takes to fall by 60 dB, heard
// through the start rig (amp, cabinet, EQ, the reverb's own damping and modulation at their
// defaults). The network sets its line gains for that time; what decays faster is the top end,
// which the damping and the modulated reads shorten on purpose. So the tail is measured below
// 2 kHz, where they take nothing, from a short low burst.
#include "processor/OfflineRenderer.h"
#include "tests/dsp/reverb/ReverbMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

std::vector<float> tailOf(double rate, float decay, float damp)
{
    const int n = int((0.6 + 0.55 * decay) * rate);
    juce::AudioBuffer<float> in(1, n);
    in.clear();
    for (int i = 0; i < 2400; ++i)
        in.setSample(0, i + int(0.2 * rate), 0.3f * std::sin(0.05f * float(i)) * std::sin(0.0013f * float(i)));
    virn::OfflineRenderer::Settings s;
    s.blockSize = 512;
    s.parameterValues = {
        { "slOn", 1.0f }, { "slMix", 1.0f }, { "slDecay", decay }, { "slDamp", damp }, { "tlOn", 0.0f }
    };
    juce::AudioBuffer<float> out;
    EXPECT_EQ(virn::OfflineRenderer::render(in, rate, s, out), "");
    return { out.getReadPointer(0), out.getReadPointer(0) + out.getNumSamples() };
}

TEST(ReverbTailRender, TheWholeChainRingsForTheDecayKnobsTime)
{
    struct Case
    {
        double rate;
        float decay, damp;
    };
    // The start rig's damping (0.4), and none.
    for (const auto c : { Case { 48000.0, 2.4f, 0.4f }, Case { 48000.0, 6.0f, 0.4f }, Case { 44100.0, 2.4f, 0.0f } })
    {
        const auto y = tailOf(c.rate, c.decay, c.damp);
        const auto low = virn::test::lowPassed(y, c.rate, 2000.0);
        const double t60 = virn::test::measuredT60(low, c.rate, 0.5, 0.5 + 0.5 * c.decay);
        std::printf("decay %.1f s at %.0f Hz, damp %.1f: tail below 2 kHz %.2f s\n", c.decay, c.rate, c.damp, t60);
        EXPECT_NEAR(t60, c.decay, 0.08 * c.decay) << c.rate << " Hz, damp " << c.damp;
    }
}

} // namespace
