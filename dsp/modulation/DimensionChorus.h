#pragma once

#include "dsp/delay/PowerOfTwoLine.h"
#include "dsp/filters/Biquad.h"

namespace virn::dsp
{

// ORBIT's DIMENSION voice: two delays swept in anti-phase by a small, slow triangle around
// 3.5 ms, fed the same mono input, cross-mixed into a wide stereo pair. Threads as EnsembleChorus.
class DimensionChorus
{
public:
    void prepare(double newSampleRate);
    void prime(const float* history, int n) noexcept;
    void process(float* const* channels, int numChannels, int n, float rate, float depthArg, float mixArg) noexcept;

    PowerOfTwoLine line[2];
    Biquad inLp[2], outLpA[2], outLpB[2], outHp[2];
    double sampleRate = 48000.0;
    double phase = 0.0;
    float lfo = 0.0f, depth = -1.0f, mix = 0.0f;
};

} // namespace virn::dsp
