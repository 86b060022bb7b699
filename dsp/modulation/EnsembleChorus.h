#pragma once

#include "dsp/delay/PowerOfTwoLine.h"
#include "dsp/filters/Biquad.h"

#include <cstdint>

namespace virn::dsp
{

// ORBIT's MODERN voice, also the DAVODO synth's chorus: three taps on a slow sweep with random
// drift, a constant pitch excursion whatever the rate (the width shrinks as the rate rises),
// a saturated and band-limited wet, lows kept centred in stereo.
// Threads: prepare sizes the lines in prepareToPlay and only clears them when called again at the
// same rate (a voice change on the audio thread). process: audio thread.
class EnsembleChorus
{
public:
    void prepare(double newSampleRate);
    // Lines primed from an input history (the pedal's warm start).
    void prime(const float* history, int n) noexcept;
    void process(float* const* channels, int numChannels, int n, float rate, float depth, float mixArg) noexcept;

    PowerOfTwoLine line[2];
    Biquad inLp[2], wetLp[2], wetHp[2], sideHp;
    double sampleRate = 48000.0;
    double phase[3] {};
    float depth1 = -1.0f, depth2 = 0.0f, mix = 0.0f, increment = 0.0f, width = -1.0f;
    float drift1[3] {}, drift2[3] {}, driftTarget[3] {};
    int countdown = 0;
    // The documented start of the drift generator, the word 0x0C0FFEE1 (its decimal value is
    // 202374881); every prepare restarts the same drift.
    std::uint32_t seed = 0x0C0FFEE1u;
};

} // namespace virn::dsp
