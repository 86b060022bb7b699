#pragma once

#include "dsp/reverb/ReverbRing.h"
#include "dsp/reverb/ShiftLine.h"
#include "dsp/reverb/TankSettings.h"

#include <array>

namespace virn::dsp
{

// A self-contained stereo reverberator whose feedback path is pitch-shifted up an octave and an
// octave and a fifth (the shimmer). Mono in, stereo out, one sample at a time.
// prepare and reset: the preparing thread (or the owner's reset on the audio thread);
// configure and process: audio thread, neither allocates.
class ReverbTank
{
public:
    static constexpr int maxLines = 12;

    struct ModulatedAllpass
    {
        ReverbRing ring;
        float delaySamples = 100.0f;
        float depthSamples = 0.0f;
        float coefficient = 0.6f;
        double phase = 0.0;
        double phaseIncrement = 0.0;

        float process(float x) noexcept;
    };

    struct Line
    {
        ReverbRing ring;
        std::array<ModulatedAllpass, 4> nested;
        std::array<float, 4> nestedRatio {};
        std::array<float, 4> nestedRate {};
        float lengthRatio = 1.0f;
        float rateFactor = 1.0f;
        float lengthSamples = 1000.0f;
        float modDepthSamples = 0.0f;
        float gain = 0.9f;
        float lastOut = 0.0f;
        float lowRatio = 1.0f;
        float lowRatioRoot = 1.0f;
        double phase = 0.0, phaseIncrement = 0.0;
        float dampState = 0.0f, dampCoef = 0.0f;
        float lowCutState = 0.0f, lowCutCoef = 0.0f;
        float lowState1 = 0.0f, lowCoef1 = 0.0f;
        float lowState2 = 0.0f, lowCoef2 = 0.0f;
    };

    struct OnePole
    {
        float state = 0.0f, coef = 0.0f;
        float process(float x) noexcept { return state = (1.0f - coef) * x + coef * state; }
    };

    // Preparing thread: sizes every ring, draws the fixed random factors, resets. The owner
    // configures after every prepare.
    void prepare(double sampleRate);
    // Audio thread: copies the record and derives every coefficient; touches no signal memory.
    void configure(const TankSettings& newSettings) noexcept;
    // Clears the signal memory; keeps settings, modulation phases, shimmerOut and injections.
    void reset() noexcept;
    // Audio thread: one sample.
    void process(float in, float* outL, float* outR) noexcept;

    const TankSettings& currentSettings() const noexcept { return settings; }
    int activeLines() const noexcept { return lineCount; }
    const Line& line(int channel, int index) const noexcept
    {
        return lines[static_cast<size_t>(channel)][static_cast<size_t>(index)];
    }
    const ShiftLine& octaveShift() const noexcept { return octaveLine; }
    const ShiftLine& twelfthShift() const noexcept { return twelfthLine; }

    // Touched directly by the owner, on the audio thread.
    float shimmerOut = 0.0f;   // shimmer signal of the last sample (read)
    float returnGain = 1.0f;   // factor on shimmerOut in the tank's own input (written)
    float feedbackGain = 1.0f; // factor on the soft-clipped shimmer sum (written)
    // Added to a line's input at the next process, then cleared; only active lines read theirs.
    std::array<std::array<float, maxLines>, 2> lineInjection {};

private:
    float lineStep(int channel, int index, float v) noexcept;

    TankSettings settings;
    double sampleRate = 48000.0;
    int lineCount = 8;
    std::array<std::array<ModulatedAllpass, 4>, 2> diffusers;
    std::array<std::array<float, 4>, 2> diffuserRatio {};
    std::array<std::array<float, 4>, 2> diffuserRate {};
    std::array<std::array<Line, maxLines>, 2> lines;
    ShiftLine octaveLine, twelfthLine;
    OnePole shimmerLowCut1, shimmerLowCut2, shimmerHighCut;
    OnePole inputLowCut;
    std::array<OnePole, 4> boost; // left 1, right 1, left 2, right 2
    OnePole presenceLow, presenceHigh;
    float lastMid = 0.0f;
    float boostMinusOne = 0.0f;
    bool twoPole = false;
};

} // namespace virn::dsp
