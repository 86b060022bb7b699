#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/reverb/FdnDelays.h"
#include "dsp/reverb/FdnTuning.h"
#include "dsp/reverb/FftStage.h"
#include "dsp/reverb/ReverbRing.h"
#include "dsp/reverb/SpectralProcessor.h"

#include <array>
#include <cstdint>
#include <vector>

namespace virn::dsp
{

// A stereo reverb voice with a regenerating shimmer loop, voiced entirely by one FdnTuning: an
// input core reverberates the input, a feedback core reverberates the section's own pitch-shifted
// regeneration; the outputs mix, the feedback part optionally through a detuned section chorus.
// prepare: the preparing thread (allocates, builds the tuning records); configure, reset and
// process: audio thread, no allocation.
class ReverbFdn
{
public:
    ReverbFdn();

    // Null plays the default record. Set before prepare; content changes take effect at configure.
    const FdnTuning* tuning = nullptr;

    void prepare(double sampleRate);
    void configure() noexcept;
    void reset() noexcept;
    // Adds the section's output to both references (nothing when the section resets itself).
    void process(float x, float& outLeft, float& outRight) noexcept;

    // The feedback core's record: t60S replaces t60 and scales the low and high T60s by t60S over
    // the input core's t60, then the feedback core's own crossover and high T60 where set.
    static FdnTuning feedbackCoreTuning(const FdnTuning& t) noexcept;

    const FdnTuning& record() const noexcept;
    const FdnDelays& inputDelays() const noexcept { return inputCore; }
    const FdnDelays& feedbackDelays() const noexcept { return feedbackCore; }
    bool usesSpectralStage() const noexcept { return spectralMode != 0; }
    const SpectralProcessor& spectralStage() const noexcept { return spectral; }
    float grainVoiceLength(int k) const noexcept { return grainLength[static_cast<size_t>(k)]; }
    float grainVoicePhase(int k) const noexcept { return grainPhase[static_cast<size_t>(k)]; }
    float feedbackValue() const noexcept { return feedback; }
    int feedLowPassSections() const noexcept { return feedLowPassCount; }
    int resetsSoFar() const noexcept { return resetCount; }

private:
    float grainStage(float F) noexcept;
    float spectralStep(float F) noexcept;
    float octaveStep(float F) noexcept { return octave.push(F); }
    float smear(float h) noexcept;
    void chorus(float bL, float bR, float& uL, float& uR) noexcept;
    float nominalGrainSamples() const noexcept;
    std::uint32_t nextNoise() noexcept;

    double sampleRate = 48000.0;
    FdnDelays inputCore, feedbackCore;
    std::array<float, 2> capEnergy {};
    float capGain = 1.0f;
    float capEnergyCoef = 0.0f, capGainCoef = 0.0f;
    float onsetFast = 0.0f, onsetSlow = 0.0f;
    float holdGain = 1.0f;
    float coef5ms = 0.0f, coef150ms = 0.0f, coef2ms = 0.0f;
    float holdReleaseCoef = 0.0f;
    float duckGain = 1.0f;
    float duckReleaseCoef = 0.0f;
    int holdCount = 0;
    float bloomTime = 0.0f, bloomEnergy = 0.0f, bloomPeak = 0.0f, bloomGain = 1.0f;
    float bloomFallCoef = 0.0f, bloomRiseCoef = 0.0f;
    float swellEnergy = 0.0f, swellPeak = 0.0f, swellTime = 0.0f;
    float tailDecay = 1.0f;
    float feedback = 0.0f;
    float softenFast = 0.0f, softenSlow = 0.0f;
    float feedEnergyFast = 0.0f, feedEnergySlow = 0.0f;
    float feedSlowCoef = 0.0f, feedFastCoef = 0.0f;
    float softenAttackCoef = 0.0f, softenReleaseCoef = 0.0f, fastAttackCoef = 0.0f, fastReleaseCoef = 0.0f;
    int feedLowPassCount = 2;
    Biquad inputHighPass, inputLowPass, feedHighPass;
    std::array<Biquad, 4> feedLowPass;
    std::array<Biquad, 2> regenLowPass, outLowPass;
    ReverbRing grainRing;
    std::array<float, 6> grainPhase {}, grainLength {}, grainOffset {};
    ReverbRing chorusRing;
    std::array<Biquad, 10> voicing; // stage s: left at 2s, right at 2s + 1
    std::array<float, 10> vibRate {}, driftRateA {}, driftRateB {}, pan {};
    std::array<float, 10> vibPhase {}, driftPhaseA {}, driftPhaseB {};
    ReverbRing smearRing;
    std::uint32_t noiseState = 0x2545f491u;
    std::array<float, 4> smearPhaseA {}, smearPhaseB {};
    FftStage octave;
    float tonalityHz = 0.0f, windowMs = 0.0f;
    double spectralRate = 0.0;
    SpectralProcessor spectral;
    std::vector<float> spectralIn, spectralOut;
    int spectralPos = 0;
    int spectralMode = 0;
    std::array<Biquad, 4> shimmerBand;
    ReverbRing preDelayA, preDelayB;
    int resetCount = 0;
};

} // namespace virn::dsp
