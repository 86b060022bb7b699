#pragma once

#include "dsp/reverb/FftPlan.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace virn::dsp
{

// Streaming octave-up (x2) and optional two-octave-up (x4) pitch shifter: a 2048-point
// transform every 512 samples with peak-locked phase-vocoder resynthesis, each voice band-limited
// in the spectrum. The owner streams samples through the two rings (push, which also runs the
// frame when due); the delay from input to output is one frame. Above 72 kHz the frame doubles
// with each doubling of the rate, so that it keeps its length in time: a 2048-point frame at
// 96 kHz has bins 47 Hz apart, too coarse to part a chord's notes, and their octaves came out
// between the notes.
// prepare: the preparing thread (sizes everything, including the per-frame peak lists and phase
// scratch); reset, push and processFrame: audio thread, no allocation.
class FftStage
{
public:
    static constexpr int baseSize = 2048;
    static int frameSizeFor(double sampleRate) noexcept;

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

    // The frame length, its hop (a quarter) and its bins, set by prepare.
    int frameSize() const noexcept { return size; }

    float octaveGain = 1.0f;
    float doubleOctaveGain = 0.0f;
    float octaveUpperHz = 2000.0f;
    float lowerHz = 200.0f;
    float doubleOctaveUpperHz = 3000.0f;

    std::size_t peaksInLastFrame() const noexcept { return peakCount; }

private:
    void shiftPeaks(int factor, float gain, float upperHz, float lowHz, std::vector<float>& phaseMemory) noexcept;

    double sampleRate = 48000.0;
    int size = baseSize;
    int hop = baseSize / 4;
    int binCount = baseSize / 2 + 1;
    int writeIndex = 0;
    int hopCount = 0;
    FftPlan fft { 11 }; // order of `size`
    std::vector<float> inputRing, outputRing, work, analysisWindow;
    std::vector<float> magnitude, phase, previousPhase, binFrequency, octavePhase, doubleOctavePhase;
    std::vector<float> outReal, outImag;
    // Per-frame work lists, sized once in prepare so a frame never allocates.
    std::vector<int> peaks, regionStarts, regionEnds;
    std::vector<float> newPhaseMemory;
    std::size_t peakCount = 0;
};

} // namespace virn::dsp
