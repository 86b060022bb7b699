#pragma once

#include "dsp/reverb/FftPlan.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace virn::dsp
{

// Streaming octave-up (x2) and optional two-octave-up (x4) pitch shifter: a 2048-point
// transform every 512 samples with peak-locked phase-vocoder resynthesis, each voice band-limited
// in the spectrum. The owner streams samples through the two rings (push, which also runs the
// frame when due); the delay from input to output is 2048 samples.
// prepare: the preparing thread (sizes everything, including the per-frame peak lists and phase
// scratch); reset, push and processFrame: audio thread, no allocation.
class FftStage
{
public:
    static constexpr int size = 2048;
    static constexpr int hop = 512;
    static constexpr int binCount = size / 2 + 1;

    FftStage();

    void prepare(double sampleRate);
    void reset() noexcept;

    // Audio thread: one sample in, one sample out (the slot read is cleared).
    float push(float x) noexcept
    {
        inputRing[static_cast<size_t>(writeIndex)] = x;
        const float y = outputRing[static_cast<size_t>(writeIndex)];
        outputRing[static_cast<size_t>(writeIndex)] = 0.0f;
        writeIndex = (writeIndex + 1) & (size - 1);
        if (++hopCount >= hop)
        {
            hopCount = 0;
            processFrame();
        }
        return y;
    }

    void processFrame() noexcept;

    float octaveGain = 1.0f;
    float doubleOctaveGain = 0.0f;
    float octaveUpperHz = 2000.0f;
    float lowerHz = 200.0f;
    float doubleOctaveUpperHz = 3000.0f;

    std::size_t peaksInLastFrame() const noexcept { return peakCount; }

private:
    void shiftPeaks(int factor, float gain, float upperHz, float lowHz, std::vector<float>& phaseMemory) noexcept;

    double sampleRate = 48000.0;
    int writeIndex = 0;
    int hopCount = 0;
    FftPlan fft { 11 };
    std::vector<float> inputRing, outputRing, work, analysisWindow;
    std::vector<float> magnitude, phase, previousPhase, binFrequency, octavePhase, doubleOctavePhase;
    std::vector<float> outReal, outImag;
    // Per-frame work lists, sized once in prepare so a frame never allocates.
    std::vector<int> peaks, regionStarts, regionEnds;
    std::vector<float> newPhaseMemory;
    std::size_t peakCount = 0;
};

} // namespace virn::dsp
