#pragma once

#include "dsp/modulation/ClassicChorus.h"
#include "dsp/modulation/DimensionChorus.h"
#include "dsp/modulation/EnsembleChorus.h"

#include <vector>

namespace virn::dsp
{

// ORBIT: one instance of each voice and a 25 ms smoothstep crossfade when the voice changes.
// Threads: prepare (prepareToPlay) sizes the voices and the scratch for the sub-block; process
// on the audio thread, where a voice change only clears the prepared voice.
class Chorus
{
public:
    void prepare(double rate, int maxBlock);
    void process(int voiceArg, float* const* channels, int numChannels, int n, float rate, float depth,
                 float mix) noexcept;
    // The pedal's warm start: the lines filled from an input history, `voiceArg` made current
    // without a crossfade.
    void warmStart(int voiceArg, const float* history, int n) noexcept;
    // Every voice's lines emptied (sized at prepare, so nothing is allocated).
    void clearVoices() noexcept
    {
        for (int v = 0; v < 3; ++v)
            prepareVoice(v);
    }

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v > 2 ? 2 : v); }

    EnsembleChorus modern;
    ClassicChorus classic;
    DimensionChorus dimension;
    int voice = 0, previousVoice = 0;
    float fade = 1.0f;
    // A change that comes while the last one still fades: what fades out is that blend as it
    // stood, olderVoice moved toward previousVoice by olderWeight (-1: no such blend).
    int olderVoice = -1;
    float olderWeight = 0.0f;
    double sampleRate = 48000.0;
    std::vector<float> scratch[2], olderScratch[2];

private:
    void changeVoice(int v) noexcept;
    void prepareVoice(int v) noexcept;
    void runVoice(int v, float* const* channels, int numChannels, int n, float rate, float depth, float mix) noexcept;
};

} // namespace virn::dsp
