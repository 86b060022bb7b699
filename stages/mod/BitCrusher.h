#pragma once

namespace virn::dsp
{

// STARDUST: a sample-and-hold at a lower rate (with an optional anti-alias low-pass in front,
// crossfaded in and out over 20 ms so that the switch never clicks) and a mid-tread quantiser,
// mixed with the dry signal. Coefficients follow the smoothed knobs on a 16-sample cadence.
// Audio thread, except prepare (prepareToPlay).
struct BitCrusher
{
    struct Channel
    {
        float x1a = 0, x2a = 0, y1a = 0, y2a = 0; // first anti-alias section
        float x1b = 0, x2b = 0, y1b = 0, y2b = 0; // second
        float phase = 1.0f;                       // 1: the next sample takes a new hold
        float held = 0.0f;
    } channel[2];
    float rate = 48000.0f;
    float bits = -1.0f, rateKnob = -1.0f, mix = -1.0f; // bits < 0: jump to the next arguments
    float aaFade = 0.0f;
    float phaseStep = 1.0f;
    float step = 2.0f / 65536.0f;
    float b0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    int counter = 0;

    void prepare(double sampleRate) noexcept;
    // The switch-on reset: histories and holds cleared, knobs unset, the anti-alias fade at 0.
    void reset() noexcept;
    void process(float* const* channels, int numChannels, int numSamples, float bitsArg, float rateArg, bool antiAlias,
                 float mixArg) noexcept;
};

} // namespace virn::dsp
