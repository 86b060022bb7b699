#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/reverb/FftPlan.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace virn::dsp
{

// The chord-following pad: listens to the dry input at about 12 kHz, recognises the chord being
// played from the spectral peaks folded into a pitch-class profile, and plays it back as a soft
// stereo pad of band-limited sawtooths.
// prepare: the preparing thread; reset and process: audio thread, neither allocates.
class DownsampledStage
{
public:
    static constexpr int ringSize = 4096;
    static constexpr int hop = 512;
    static constexpr int voiceCount = 16;

    struct PadVoice
    {
        int note = -1;
        float gain = 0.0f;
        float target = 0.0f;
        float pan = 0.0f;
        std::array<float, 3> phase {};
        std::array<float, 3> increment {};
    };

    DownsampledStage();

    void prepare(double sampleRate);
    // Back to silence with no chord (filters cleared, voices free, tuning estimate forgotten).
    void reset() noexcept;
    // Audio thread: one sample; writes both outputs.
    void process(float x, float* outL, float* outR) noexcept;
    // Makes the pad play chord index 3 x root + type (0 major, 1 minor, 2 root and fifth).
    void setChord(int chord) noexcept;

    int decimationFactor() const noexcept { return decimation; }
    int currentChordIndex() const noexcept { return currentChord; }
    float tuningOffsetCents() const noexcept { return tuningCents; }
    const PadVoice& voice(int i) const noexcept { return voices[static_cast<size_t>(i)]; }
    float chroma(int pitchClass) const noexcept { return chordChroma[static_cast<size_t>(pitchClass)]; }

private:
    void analyse() noexcept;
    float scoreOf(const std::array<float, 12>& c, float v, int chord) const noexcept;

    double sampleRate = 48000.0;
    double analysisRate = 12000.0;
    int decimation = 4;
    int decimationCount = 0;
    int writeIndex = 0;
    int hopCount = 0;
    float decimationSum = 0.0f;
    std::array<Biquad, 2> antiAlias;
    std::array<std::array<Biquad, 3>, 2> formantBands;
    std::array<Biquad, 2> octaveLowPass, octavePeak, octaveHighPass, formantHighPass;
    std::vector<float> ring, window, frame;
    FftPlan fft { 12 };
    std::array<PadVoice, voiceCount> voices;
    std::array<float, 12> chordChroma {};
    int currentChord = -1;
    int pendingChord = -1;
    int pendingCount = 0;
    float inputEnv = 0.0f;
    float inputPeak = 0.0f;
    // Per-sample fall of inputPeak: 0.999995 at 48 kHz, the same fall per second at every rate,
    // so that the pad fades after the last note at 96 and 192 kHz as it does at 48 kHz.
    float peakFall = 0.999995f;
    float voiceRiseCoef = 0.0f, voiceFallCoef = 0.0f;
    float envRiseCoef = 0.0f, envFallCoef = 0.0f;
    float tuningCents = 0.0f;
    float tuningWeight = 0.0f;
    std::uint32_t noiseSeed = 12345;
};

} // namespace virn::dsp
