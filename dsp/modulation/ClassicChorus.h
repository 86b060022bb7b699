#pragma once

#include "dsp/delay/PowerOfTwoLine.h"
#include "dsp/filters/Biquad.h"

namespace virn::dsp
{

// ORBIT's CLASSIC voice: one bucket-brigade style delay on a smoothed triangle, with pre- and
// de-emphasis around a gently saturating line and a fourth-order output low-pass. The sweep is
// made shallower at high rates so the delay never moves faster than about 12 ms per second.
// Threads as EnsembleChorus.
class ClassicChorus
{
public:
    void prepare(double newSampleRate);
    void prime(const float* history, int n) noexcept;
    void process(float* const* channels, int numChannels, int n, float rate, float depthArg, float mixArg) noexcept;

    PowerOfTwoLine line[2];
    Biquad inLp[2], emphasis[2], outLpA[2], outLpB[2], deemphasis[2], outHp[2], sideHp;
    double sampleRate = 48000.0;
    double phase = 0.25;
    float lfo = 0.0f, depth = -1.0f, mix = 0.0f, increment = 0.0f, width = -1.0f;

private:
    float feed(int c, float x) noexcept;
};

} // namespace virn::dsp
