#pragma once

#include "dsp/reverb/EnsembleSettings.h"
#include "dsp/reverb/FloatBiquad.h"
#include "dsp/reverb/ReverbRing.h"

#include <array>
#include <cstdint>

namespace virn::dsp
{

// Turns one mono signal into up to sixteen slightly different copies, like the players of a
// section: conditioning (high-pass, level-independent drive, onset swell, body resonances,
// low-pass) into a short ring read back by voices with their own delay, vibrato and drift.
// prepare and reset: the preparing thread or the owner's reset; configure and process: audio
// thread, neither allocates.
class SectionEnsemble
{
public:
    static constexpr int maxVoices = 16;

    struct Voice
    {
        double noise1a = 0.0, noise1b = 0.0, noise2a = 0.0, noise2b = 0.0;
        double vibratoPhase = 0.0;
        float spread = 0.0f;
        float rateFactor = 1.0f;
        float depthFactor = 1.0f;
        std::uint32_t noiseSeed = 1;
    };

    void prepare(double sampleRate);
    void configure(const EnsembleSettings& newSettings) noexcept;
    void reset() noexcept;
    // Audio thread: writes out[0 .. voiceCount() - 1]; the array holds at least 16 floats.
    void process(float x, float* out) noexcept;

    int voiceCount() const noexcept { return voices; }
    const Voice& voice(int i) const noexcept { return voiceState[static_cast<size_t>(i)]; }
    float currentSwellGain() const noexcept { return swellGain; }
    const EnsembleSettings& currentSettings() const noexcept { return settings; }

private:
    int voices = 6;
    EnsembleSettings settings;
    float fastEnv = 0.0f, slowEnv = 0.0f, swellGain = 0.0f, shapeEnv = 0.0f;
    FloatBiquad dcBlock;
    double sampleRate = 48000.0;
    double driftCoef = 0.99999;
    double driftNorm = 1.0;
    ReverbRing ring;
    std::array<Voice, maxVoices> voiceState;
    std::array<FloatBiquad, 2> inputHighPass;
    std::array<FloatBiquad, 3> bodyPeaks;
    std::array<FloatBiquad, 2> outputLowPass;
    float fastCoef = 0.0f;
    float slowRiseCoef = 0.0f, slowFallCoef = 0.0f;
    float shapeRiseCoef = 0.0f, shapeFallCoef = 0.0f;
    float driftDepthSamples = 0.0f;
    float driveNorm = 1.0f;
};

} // namespace virn::dsp
