#pragma once

#include "dsp/Biquad.h"

#include <cstdint>
#include <vector>

namespace virn::dsp
{

// The DAVODO synth's chorus: a three-voice ensemble (7.0, 5.3 and 8.8 ms taps swept by sines a
// third of a cycle apart, with a slow random drift of each voice's rate and delay), its width
// chosen so that the pitch excursion stays constant whatever the rate, band-limited and gently
// saturated, mixed with the dry signal at a constant loudness. In stereo the wet side is
// high-passed so that the lows stay centred. It is the ensemble voice of the ORBIT pedal,
// owned here by the synth stage.
//
// prepare on the message thread (it allocates the lines); process on the audio thread.
class DavodoChorus
{
public:
    void prepare(double sampleRate);

    // Processes channels[0] (and channels[1] when channels == 2) in place. rate and depth are
    // 0..1, mix the wet amount 0..1.
    void process(float* const* channels, int numChannels, int numSamples, float rate, float depth, float mix) noexcept;

    // Readings for tests: the current modulation width (ms) and LFO increment (cycles/sample).
    float widthMs() const noexcept { return width; }
    float lfoIncrement() const noexcept { return increment; }

private:
    struct Line
    {
        std::vector<float> data;
        uint32_t mask = 0, write = 0;
        void push(float x) noexcept
        {
            data[write] = x;
            write = (write + 1) & mask;
        }
        float read(double delaySamples) const noexcept;
    };

    Line line[2];
    Biquad inLp[2], wetLp[2], wetHp[2], sideHp;
    double sampleRate = 48000.0;
    double phase[3] {};
    float depth1 = -1.0f, depth2 = 0.0f, mixSmoothed = 0.0f, increment = 0.0f, width = -1.0f;
    float drift1[3] {}, drift2[3] {}, driftTarget[3] {};
    int countdown = 0;
    uint32_t seed = 0x0C0FFEE1u;
};

} // namespace virn::dsp
