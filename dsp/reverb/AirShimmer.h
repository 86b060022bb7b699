#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/reverb/AirTuning.h"
#include "dsp/reverb/FftStage.h"
#include "dsp/reverb/ReverbRing.h"

#include <array>

namespace virn::dsp
{

// The plate-style shimmer voice: a figure-of-eight plate network (pre-delay, bandwidth filter,
// four input diffusers, two cross-coupled tank halves) with an octave stage fed from the tank, a
// band-pass and vibrato on the octave path, body resonances and output DC blockers. Delay lengths
// are given at a reference rate of 29761 Hz and scaled to the running rate and the tuning's size.
// This class holds the section's memory, sizes and filters; the render path runs it per sample.
// prepare: the preparing thread (builds the tuning records); reset: audio thread, no allocation.
class AirShimmer
{
public:
    static constexpr double referenceRate = 29761.0;
    static constexpr int allpassReference[8] = { 142, 107, 379, 277, 672, 908, 1800, 2656 };
    static constexpr int tankReference[4] = { 4453, 3720, 4217, 3163 };

    struct AirAllpass
    {
        ReverbRing ring;
        int delay = 1;
    };

    AirShimmer();

    // Null reads the plain AIR record. Set before prepare.
    const AirTuning* tuning = nullptr;

    void prepare(double sampleRate);
    // Clears all signal memory and restores the oscillator phases; keeps sizes, delays, filters
    // and decayGain.
    void reset() noexcept;

    const AirTuning& record() const noexcept;

    double sampleRate = 48000.0;
    float rateScale = 1.0f;
    ReverbRing preDelay;
    std::array<ReverbRing, 4> tankRings;
    std::array<AirAllpass, 8> allpasses;
    std::array<int, 4> tankLengths { 1, 1, 1, 1 };
    float bandwidthState = 0.0f;
    std::array<float, 2> dampState {};
    float modPhase = 0.0f;
    std::array<float, 2> tankOut {};
    float decayGain = 0.5f;
    FftStage octave;
    std::array<Biquad, 2> shimmerHighPass, shimmerLowPass, dcBlock;
    ReverbRing vibratoRing;
    std::array<float, 2> vibratoPhase {};
    float vibrato2Phase = 0.0f;
    std::array<float, 2> bowEnvelope {};
    std::array<std::array<Biquad, 4>, 2> bodyPeaks;
};

} // namespace virn::dsp
