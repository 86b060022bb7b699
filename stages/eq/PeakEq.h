#pragma once

#include "chain/ChainStage.h"
#include "params/ParamRef.h"

namespace virn
{

// The two-band parametric PEAK EQ of the post section. Frequency, gain and Q glide with a
// 20 ms time constant, and the coefficients follow every 16 samples in single precision:
// sweeps stay smooth at little cost.
//
// Threads: construction and prepare on the message thread; everything else on the audio
// thread.
class PeakEq : public ChainStage
{
public:
    static constexpr int chunk = 16;

    explicit PeakEq(const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    // The renderer calls this every block while the EQ is faded out: the settings snap to
    // the parameters and the filters start clean, so switching on never glides.
    void clear() override;

    struct Coefficients
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    // Audio thread: the block with explicit targets.
    void processWith(float* const* channels, int numChannels, int numSamples, const float (&freqHz)[2],
                     const float (&gainDb)[2], const float (&q)[2]) noexcept;
    // Audio thread: smoothed values straight to the targets, both bands designed, states cleared.
    void snapTo(const float (&freqHz)[2], const float (&gainDb)[2], const float (&q)[2]) noexcept;

    Coefficients band[2];
    double sampleRate = 48000.0;
    float smoothing = 0.0f;
    float frequency[2] = { 1600.0f, 3000.0f };
    float gain[2] = { 0.0f, 0.0f };
    float q[2] = { 2.0f, 2.0f };
    float state[2][2][2] {}; // band, channel, the two words

private:
    void design(int b) noexcept;
    void targets(float (&f)[2], float (&g)[2], float (&qs)[2]) const noexcept;

    ParamRef freqRef[2], gainRef[2], qRef[2];
};

} // namespace virn
