#pragma once

namespace virn::dsp
{

// The voicing of a reverb tank; the values below are a newly constructed tank's.
struct TankSettings
{
    float decaySeconds = 18.0f;  // -60 dB time of every line, at least 0.5
    float dampHz = 7000.0f;      // damping low-pass in each line
    float lineLowCutHz = 150.0f; // low-pass each line subtracts from its output
    float lineModDepth = 1.0f;   // line delay modulation, units of 1.2 ms
    float octaveGain = 0.35f;    // octave shift line in the shimmer signal
    float twelfthGain = 0.12f;   // 2.9966 shift line; above 0 also enables its grain alignment
    float shimmerLowCutHz = 350.0f;
    float shimmerHighCutHz = 6000.0f;
    float shiftGrainMs = 50.0f;
    float width = 1.0f;      // side gain at the output
    float presence = 0.0f;   // 900-2600 Hz band added to the shimmer sum
    float sizeMs = 110.0f;   // line length scale
    float diffusion = 0.65f; // coefficient of every diffuser and nested allpass
    float inputLowCutHz = 120.0f;
    float diffuserModDepth = 1.0f; // units of 0.35 ms (diffusers) and 0.5 ms (nested allpasses)
    float lineCount = 8.0f;        // truncated, clamped to 1..12
    float shiftMode = 0.0f;        // above 0 sine/cosine windows, above 1.5 four aligned grains
    float householder = 0.0f;      // reflection across a channel's lines; 0 or below off
    float lowDecaySeconds = 0.0f;  // decay below lowSplitHz; 0 or below off, else at least 0.2
    float lowSplitHz = 500.0f;
    float lowBoostDb = 0.0f;
    float alignSearchMs = 0.0f;
    float lowShelfOrder = 1.0f; // above 1.5 two cascaded one-pole stages
};

} // namespace virn::dsp
