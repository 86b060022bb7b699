#pragma once

#include "dsp/filters/Biquad.h"

namespace virn
{

// PULSAR: overdrive and boost. A tight high-pass in front, a mid hump that grows with the
// drive, a biased soft clipper run at twice the rate with first-order anti-aliasing, a tone
// low-pass, a DC blocker (the bias would otherwise leave an offset) and the level. With the
// rig's level compensation the output drops as the drive rises, keeping the loudness.
//
// Plain data owned by the pedal board; prepare on the message thread, the rest audio thread.
struct Overdrive
{
    void prepare(double sampleRate) noexcept;

    // The switch-on reset: filter and clipper states cleared, knobs and compensation restart
    // without ramps at the next call, designs kept.
    void resetState() noexcept;

    // In place. Knobs 0..1 (puDrive, puTone, puLevel, puTight).
    void process(float* samples, int numSamples, float driveKnob, float toneKnobValue, float levelKnob,
                 float tightKnob) noexcept;

    // The level compensation for a drive (1 when levelComp is off or the drive is 0).
    float compensationFor(float driveValue) const noexcept;

    dsp::Biquad tight, hump, tone, dcBlock;
    double rate = 48000.0;
    float lastTone = -1.0f, lastDrive = -1.0f;
    bool levelComp = false;
    float compGain = -1.0f;
    float tightSmoothed = -1.0f;
    float lastTightHz = -1.0f;
    float drive = -1.0f, toneKnob = 0.0f, level = 0.0f;
    double prevIn = 0.0, prevAntiderivative = 0.0;
    int designCounter = 0;
    float compFrom = 1.0f, compTo = 1.0f;
    int compCounter = 16;
    double upState[5][2] {}, downState[5][2] {};

    // The curves of the drive and level knobs, worked out again only when the smoothed knob has
    // moved: between turns they stand still, and their powers and tanh were most of a sample.
    struct Curves
    {
        float drive = -1.0f, level = -1.0f;
        float pre = 0.0f, out = 0.0f;
        double bias = 0.0, tanhBias = 0.0;
    };
    Curves curves;

private:
    void designTight(float hz) noexcept;
    void designHumpAndTone() noexcept;
    void followKnobCurves() noexcept;
    double clip(double s) noexcept;
};

} // namespace virn
