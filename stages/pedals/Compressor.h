#pragma once

#include <atomic>
#include <limits>

namespace virn::dsp
{

// The dynamics behind NEUTRON and the BASS MODE low band: a modern feed-forward compressor
// (10 dB soft knee, automatic make-up) that can crossfade over 20 ms into a classic
// optical character, a soft-saturated signal pulled down by a slow light envelope of its
// own output. The bass-mode instance only ever uses the modern character.
//
// Plain data owned by its stage. prepare on the message thread (or the audio thread for a
// reset: it only writes fields); process on the audio thread; meterDb read from any thread.
struct Compressor
{
    void prepare(double sampleRate) noexcept;

    // In place. Knobs 0..1. After the call meterDb holds the block's largest reduction.
    void process(float* samples, int numSamples, float squeezeKnob, float attackKnob, float levelKnob,
                 float blendKnob) noexcept;

    // While the pedal is fully off: knobs and detectors keep following the playing so that
    // switching on starts settled; the signal is not touched and the meter reads 0.
    void follow(const float* samples, int numSamples, float squeezeKnob, float attackKnob, float levelKnob,
                float blendKnob) noexcept;

    // The classic character's make-up for a squeeze value (pure; the root of
    // K (1 + (K / 0.12)^3) = 0.06 drive).
    static float classicMakeup(float squeezeKnob) noexcept;

    double rate = 48000.0;
    float env[2] {}; // fast (60 ms release) and slow (250 ms release) detector powers
    float gainReductionDb = 0.0f;
    float squeeze = -1.0f, attack = 0.0f, level = 0.0f, blend = 0.0f; // smoothed; squeeze < 0: unset
    std::atomic<float> meterDb { 0.0f };
    bool classic = false;
    float modeFade = 0.0f;
    float optoEnv = 0.0f;
    float lowpassOut = 0.0f;
    double prevInput = 0.0, prevAntiderivative = 0.0;
    float makeup = -1.0f;
    float makeupTarget = 0.0f;
    int counter = 0;
    float optoRelease = 0.0f;
    float lowpassStep = 0.0f;

private:
    // Coefficients that follow a smoothed knob, kept while the knob and the rate are the ones
    // they were computed for (the knobs sit still most of the time).
    struct KnobCoefficient
    {
        float knob = std::numeric_limits<float>::quiet_NaN();
        double rate = 0.0;
        float value = 0.0f;
        bool matches(float k, double r) const noexcept { return k == knob && r == rate; }
    };

    void takeKnobsIfUnset(float s, float a, float l, float b) noexcept;
    void smoothKnobs(float g, float s, float a, float l, float b) noexcept;
    void detect(float x2, const float (&releases)[2]) noexcept;
    float coefficient(double seconds) const noexcept;

    KnobCoefficient attackCoef, optoAttackCoef, dryGainCoef;
};

} // namespace virn::dsp
