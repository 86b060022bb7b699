#pragma once

#include "dsp/reverb/ReverbEngine.h"

namespace virn::dsp
{

// The DARUV EDO reverb as it sounded for rigs saved with an effects version below 2: the
// current engine's network and output stage without the end-of-phrase gate and the freeze
// pad, shimmer styles 0 (tank and ensemble) and 6 (CLASSIC FB) only, and a freeze that holds
// the tail's energy with the line gains. It owns only the sections it plays.
// Threads: as ReverbEngine.
class LegacyReverbEngine
{
public:
    explicit LegacyReverbEngine(std::shared_ptr<juce::dsp::ConvolutionMessageQueue> loader = {})
        : engine(std::move(loader), ReverbEngine::Voicing::legacy)
    {
    }

    void prepare(double sampleRate, int maximumBlockSize) { engine.prepare(sampleRate, maximumBlockSize); }
    void processBlock(float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept
    {
        engine.processBlock(channels, numChannels, numSamples, s);
    }
    void reset() noexcept { engine.reset(); }
    void restartInputRamp() noexcept { engine.restartInputRamp(); }
    void postImpulseResponse(juce::AudioBuffer<float>&& ir, double irSampleRate, bool stereo)
    {
        engine.postImpulseResponse(std::move(ir), irSampleRate, stereo);
    }

    ReverbEngine& voice() noexcept { return engine; }
    const ReverbEngine& voice() const noexcept { return engine; }

private:
    ReverbEngine engine;

public:
    float& inputTrim = engine.inputTrim;
    float& balanceWidth = engine.balanceWidth;
    std::atomic<bool>& irReady = engine.irReady;
};

} // namespace virn::dsp
