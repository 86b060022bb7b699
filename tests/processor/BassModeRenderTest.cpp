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

// VIRIVU BX on its DRIVE channel with BASS MODE on, nothing else in the way (no gate, cab or EQ).
void prepareBassRig(virn::VirnProcessor& processor, double rate, int block, float bxLow, float bxDi)
{
    for (const auto& [id, value] : { std::pair { "gateOn", 0.0f },
                                     { "tlOn", 0.0f },
                                     { "slOn", 0.0f },
                                     { "eqOn", 0.0f },
                                     { "cabOn", 0.0f },
                                     { "ampModel", 4.0f },
                                     { "qbChannel", 1.0f },
                                     { "bassOn", 1.0f },
                                     { "bxLow", bxLow },
                                     { "bxDi", bxDi } })
        setPlain(processor, id, value);
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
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
    prepareBassRig(processor, rate, block, 0.8333f, 0.0f);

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

// BASS MODE switched off while a low note rings, the note stopped, and BASS MODE switched on again
// in the silence that follows. The low band comes back late by the chain's latency; the part of
// its fade-out still on its way when the mode went off must neither be cut (a step on the
// ringing note) nor wait in the delay line and sound at the next switch-on (a tick in silence).
TEST(BassModeRender, SwitchingBackOnInSilencePlaysNothingOfTheLastNote)
{
    constexpr double rate = 44100.0;
    constexpr int block = 32;
    virn::VirnProcessor processor(false);
    prepareBassRig(processor, rate, block, 1.0f, 1.0f);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    constexpr double offAt = 1.0, noteEnds = 1.3, onAt = 2.0;
    for (int b = 0; b < int(2.5 * rate) / block; ++b)
    {
        const double t0 = double(b * block) / rate;
        if (t0 <= offAt && offAt < t0 + block / rate)
            setPlain(processor, "bassOn", 0.0f);
        if (t0 <= onAt && onAt < t0 + block / rate)
            setPlain(processor, "bassOn", 1.0f);
        for (int i = 0; i < block; ++i)
        {
            const double t = double(b * block + i) / rate;
            const float v = t < noteEnds ? 0.5f * float(std::sin(2.0 * M_PI * 41.2 * t)) : 0.0f;
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        processor.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }

    const auto peak = [&](double from, double to) {
        double m = 0.0;
        for (size_t i = size_t(from * rate); i < std::min(out.size(), size_t(to * rate)); ++i)
            m = std::max(m, double(std::abs(out[i])));
        return m;
    };
    ASSERT_GT(peak(0.5, 0.9), 0.05) << "the note plays";
    const double quiet = peak(onAt - 0.3, onAt - 0.01);
    EXPECT_LT(peak(onAt - 0.01, onAt + 0.2), quiet + 1e-4) << "quiet before the switch: " << quiet;
    // The fade-out ends on its ramp, not on a step; the note itself gets brighter through the amp.
    const double ringing = std::max(largestStep(out, rate, 0.5, 0.95), largestStep(out, rate, offAt + 0.1, noteEnds));
    EXPECT_LT(largestStep(out, rate, offAt + 0.02, offAt + 0.1), 1.5 * ringing);
}
