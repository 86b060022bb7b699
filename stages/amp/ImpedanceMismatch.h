#pragma once

namespace virn::dsp
{

// How an amp behaves into a mismatched load: a load above the output tap makes the output
// stage clip early under a ceiling that follows the recent peak, a load below it sags.

// The choices that set the load, as raw parameter values (4/8/16 ohm choices 0..2).
struct ImpedanceChoices
{
    bool available = false; // both ampTap and cabOhms exist
    bool bassMode = false;
    float ampTap = 1.0f, cabOhms = 1.0f;
    bool cabBOn = false, cabBAvailable = false;
    float cabBOhms = 1.0f;
    bool series = false;
};

// Load impedance over tap impedance (1 = matched). Pure, any thread.
float impedanceFactor(const ImpedanceChoices& choices) noexcept;

struct ImpedanceState
{
    float peakDecay = 0.0f, envAttack = 0.0f, envRelease = 0.0f;
    float peak = 0.0f, env = 0.0f;

    // Message thread at prepare: the coefficients at the host rate, trackers cleared.
    void prepare(double rate) noexcept;
};

// The factor moved toward its target by one sub-block of a 30 ms one-pole glide. Audio thread.
float smoothedImpedanceFactor(float& smoothed, float target, int numSamples, double rate) noexcept;

// In place on the amp output. Audio thread.
void applyImpedanceMismatch(ImpedanceState& state, float* samples, int numSamples, float ratio,
                            float exponent) noexcept;

} // namespace virn::dsp
