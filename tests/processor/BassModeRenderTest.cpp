// BASS MODE through the whole processor, measured on its output while a bassist plays.
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using virn::test::setPlain;

// Largest step between neighbouring samples of one channel over [from, to) seconds.
double largestStep(const std::vector<float>& y, double rate, double from, double to)
{
    double m = 0.0;
    const auto end = std::min(y.size(), size_t(to * rate));
    for (size_t i = size_t(from * rate) + 1; i < end; ++i)
        m = std::max(m, double(std::abs(y[i] - y[i - 1])));
    return m;
}
} // namespace

// At a host rate that is not the captures' own, the VIRIVU BX DRIVE channel plays its capture
// through the rate conversion and the chain is late by its latency, while the CLEAN channel is
// not. The low band waits for the highs by that latency; when the player switches channels
// with a low E ringing, the wait changes, and the low band must not jump to the new position
// (an audible click on the bass).
TEST(BassModeRender, ChannelSwitchWithTheLowBandRingingDoesNotClick)
{
    constexpr double rate = 44100.0;
    constexpr int block = 256;
    virn::VirnProcessor processor(false);
    for (const auto& [id, value] : { std::pair { "gateOn", 0.0f },
                                     { "tlOn", 0.0f },
                                     { "slOn", 0.0f },
                                     { "eqOn", 0.0f },
                                     { "cabOn", 0.0f },
                                     { "ampModel", 4.0f },
                                     { "qbChannel", 1.0f },
                                     { "bassOn", 1.0f },
                                     { "bxLow", 0.8333f },
                                     { "bxDi", 0.0f } })
        setPlain(processor, id, value);
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    const double switches[] = { 1.0, 2.0 }; // to CLEAN, back to DRIVE
    for (int b = 0; b < int(3.0 * rate) / block; ++b)
    {
        const double t0 = double(b * block) / rate;
        for (size_t s = 0; s < std::size(switches); ++s)
            if (t0 <= switches[s] && switches[s] < t0 + block / rate)
                setPlain(processor, "qbChannel", s == 0 ? 0.0f : 1.0f);
        for (int i = 0; i < block; ++i)
        {
            const float v = 0.3f * float(std::sin(2.0 * M_PI * 41.2 * (double(b * block + i) / rate)));
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        processor.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }

    const double steady = largestStep(out, rate, 0.5, 0.95);
    ASSERT_GT(steady, 1e-5) << "the note plays";
    for (const double at : switches)
        EXPECT_LT(largestStep(out, rate, at - 0.01, at + 0.4), 1.5 * steady) << "switch at " << at << " s";
}
