#pragma once

#include "chain/OutputSection.h"
#include "dsp/filters/Biquad.h"
#include "engines/cab/CabMatch.h"
#include "engines/cab/CabSim.h"
#include "stages/cab/DualCabSettings.h"
#include "stages/cab/GainMatchSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace virn
{

// The second cabinet blended into cab A's output: cab B rendered mono from the amp signal,
// aligned in time with cab A, levelled, inverted, panned with its lows centred, kept as
// loud as cab A alone, compensated for low-end cancellation and faded against cab A.
// It leaves a per-sample correction curve for the cab stage's level match. Audio thread
// except prepare.
class DualCabStage
{
public:
    void prepare(double sampleRate, int maxBlock);

    // True when the stage has anything to do (cab B on, or its fade still above 0).
    bool wanted(const DualCabSettings& s) const noexcept { return s.cabBOn || fadeB > 0.0f; }

    // Runs cab B on `amp` (the cab stage's input, n samples) and blends it into left and
    // right (cab A's output) in place. Returns false, doing nothing, when n does not fit.
    bool process(CabSim& cabB, const float* amp, float* left, float* right, int n, const DualCabSettings& s,
                 const CabMatchValues& stats, CabMatchLink& match) noexcept;

    // The correction curve A(i) of the last processed block.
    const float* correction() const noexcept { return curveA.data(); }

    float fade() const noexcept { return fadeB; }

    // Audio thread: clears the rings, filters and measurements (after non-finite audio).
    void resetSignal() noexcept { clearAll(); }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    struct Crossover
    {
        dsp::Biquad low[4], high[4];
        float lowPass(float x) noexcept;
        float highPass(float x) noexcept;
        void clear() noexcept;
    };

    void clearAll() noexcept;
    float readDelayed(const std::vector<float>& ring, int write, float delay) const noexcept;

    double rate = 48000.0;
    int maxBlock = 0;
    juce::AudioBuffer<float> cabBBuffer;
    std::vector<float> ringA[2], ringB;
    int ringWrite = 0;
    Ramp alignRamp, levelARamp, levelBRamp, dryRamp, blendRamp, polarityBRamp, panLeftRamp, panRightRamp, panARamp,
        stereoRamp, correctionRamp;
    dsp::GainMatchSmoother matchSmoother, lowSmoother;
    float lastPolarityTarget = 1.0f;
    int polarityHold = 0;
    Crossover crossLow[2];
    dsp::Biquad lowShelf[2];
    float designedLowGain = -1.0f;
    float fadeB = 0.0f;
    std::vector<float> curveA;
    double powerA = 0, powerBlend = 0, powerDifference = 0;
    float peakA = 0, peakBlend = 0;
};

} // namespace virn
