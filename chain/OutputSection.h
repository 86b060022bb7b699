#pragma once

#include "dsp/filters/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace virn
{

// The values the output section reads for one sub-block, gathered by the renderer.
struct OutputSettings
{
    bool chainB = false;
    bool stereo = true;         // `stereo`
    int transposeSemitones = 0; // round(`transpose`)
    bool ampOn = true;          // `ampOn`
    float outGainDb = 0.0f;     // `outGain`
    bool tunerMutes = false;    // `tunerOn` and `tunerMute`
    bool harmWarmth = false;    // rig "harmWarmth" (never on chain B)
    float rigTrimDb = 0.0f;     // rig "rigTrimDb" (frozen copy while the table is frozen)
    bool matchOn = false;       // rig "matchOn" (frozen copy)
    float matchDb = 0.0f;       // rig "matchDb" (frozen copy)
    float lrTrimDb = 0.0f;      // rig "lrTrim"
    bool dualMixActive = false; // the dual mix's target is above 0: balance is the mixer's
    bool legacyFx = false;      // legacy effects in force: the gentler limiter curve
};

// What the cab and dual-cab stages exchange with the output section's cab-match
// measurement: the stage fills the inputs, the section returns gain and band ratios.
// Audio thread, but for the trigger. The cab A/B analysis that the message thread
// publishes (lag, levels, band energies) is the processor's `CabMatch` record, which the
// cab stage reads; this link only carries the output measurement's own state.
struct CabMatchLink
{
    static constexpr int numBands = 8;

    // from the dual-cab stage
    bool active = false;
    bool hasRef = false;
    float reference = 0.0f; // reference peak level
    double referencePower[numBands] = {};
    bool correctionValid = false;        // its peak above 1e-6 and both sums above 1e-14
    double correction = 1.0;             // sqrt(sum B / sum A) x peak ratio x match-gain target
    std::atomic<bool> trigger { false }; // fade settle actions and IR installation raise it

    // to the dual-cab stage
    float gain = 1.0f;
    float bandRatio[numBands] = { 1, 1, 1, 1, 1, 1, 1, 1 };

    // the measurement's own state
    float peak1 = 0.0f, peak2 = 0.0f;
    bool window = false;
    int countdown = 0;
    double measuredPower[numBands] = {};
};

// Octave bands of the processor's band filter bank, run on the output for the cab-match
// measurement. Audio thread.
class OutputBandMeter
{
public:
    virtual ~OutputBandMeter() = default;
    virtual void bandPowers(float left, float right, double powers[CabMatchLink::numBands]) noexcept = 0;
    virtual void clearOutputMeasurement() noexcept = 0;
};

// The tail of the chain: mono collapse, transpose tone correction, harmonic warmth,
// output level with rig trims and L/R balance, tuner mute; on chain A then the cab-match
// measurement and the soft limiter. The renderer puts the practice tools, the fade and
// the final clamp around these. Audio thread except prepare.
class OutputSection
{
public:
    void prepare(double sampleRate);

    // Mono collapse, transpose tone correction, warmth, output level and tuner mute, on C
    // work channels of n samples.
    void processLevels(float* const* ch, int numChannels, int n, const OutputSettings& s) noexcept;

    // Chain A: cab-match bookkeeping for the block, then the limiter sample by sample.
    void processLimiter(float* const* ch, int numChannels, int n, const OutputSettings& s, CabMatchLink& match,
                        OutputBandMeter* bands) noexcept;

    // Denormals to 0, non-finite to 0, clamp to [-1, 1]; the final guarantee to the host.
    static void sanitise(float* samples, int n) noexcept;
    // Denormals and non-finite values to 0, no clamp: chain B's final step, whose output is
    // heard only through chain A's mix, soft limiter and final clamp.
    static void guardNonFinite(float* samples, int n) noexcept;

    // Largest magnitude the limiter lets through.
    static float limiterCeiling(bool legacyFx) noexcept { return legacyFx ? 0.944f + 0.0555f : 0.841f + 0.05f; }
    static float limit(float x, bool legacyFx) noexcept;

    double toneCorrectionDb() const noexcept { return transposeToneDb; }

private:
    void transposeCorrection(float* const* ch, int numChannels, int n, const OutputSettings& s) noexcept;
    void warmth(float* const* ch, int numChannels, int n, const OutputSettings& s) noexcept;
    void outputLevel(float* const* ch, int numChannels, int n, const OutputSettings& s) noexcept;

    double rate = 48000.0;
    juce::LinearSmoothedValue<float> monoCollapse { 0.0f };
    juce::LinearSmoothedValue<float> outputGain { 1.0f };
    juce::LinearSmoothedValue<float> tunerMuteGain { 1.0f };
    float lrGain[2] = { 1.0f, 1.0f };

    double transposeToneDb = 0.0;
    dsp::Biquad transposeTone[2][2];

    struct WarmthChannel
    {
        float v = 0.0f, h = 0.0f, y = 0.0f, u = 0.0f, z = 0.0f;
    };
    WarmthChannel warmthState[2];
    float warmthGain = 1.0f;
    bool warmthReady = false;
    float c200 = 0.0f, hpGain = 0.0f, c1500 = 0.0f, c6000 = 0.0f;
};

} // namespace virn
