#pragma once

namespace virn
{

// HORIZON's SUSTAIN: gentle levelling after the gate (fixed fast attack, auto make-up). One
// knob sets threshold, ratio, attack and make-up together; the gate's release knob also sets
// this stage's detector release. The gate decides when it runs and fades it in and out.
//
// Plain data owned by the gate; audio thread (prepare on the message thread).
struct SustainStage
{
    // The static settings for a squash value (pure).
    struct Settings
    {
        float ratio = 1.0f;
        float thresholdDb = -8.0f;
        float slope = 0.0f;
        float makeupDb = 0.0f;
        float attackCoef = 0.0f;
    };
    static Settings settingsFor(float squash, bool legacy, double rate) noexcept;

    void prepare(double sampleRate) noexcept;
    bool inactive() const noexcept { return makeupGain < 0.0f; }
    void markInactive() noexcept
    {
        makeupGain = -1.0f;
        reductionDb = 0.0f;
    }

    // In place; the mix ramps from fadeStart to fadeEnd across the block.
    void process(float* samples, int numSamples, float squash, float release, bool legacy, float fadeStart,
                 float fadeEnd) noexcept;

    double rate = 48000.0;
    float level = 0.0f;
    float makeupGain = -1.0f; // negative: inactive
    float reductionDb = 0.0f;
    float squashSmoothed = -1.0f;
};

} // namespace virn
