#pragma once

#include "dsp/filters/Biquad.h"

#include <atomic>

namespace virn::dsp
{

// CEPHEID, one channel: a lamp with a fast rise and a slow fall lights four photocells of their
// own sensitivity and memory; their resistances set four transistor phase stages with feedback
// and soft bias between them. CHORUS averages the shifted and the conditioned dry signal, VIBRATO
// plays the shifted one alone. Moving resonances, an amplitude throb, a speed and intensity level
// map, the DEEP voicing, an output limiter and the expression-pedal speed complete it.
// Audio thread, except prepare; `display` is read by the editor.
struct Vibe
{
    struct Settings
    {
        float speed = 0.35f, intensity = 0.928f, volume = 0.75f;
        bool vibrato = false, expressionOn = false;
        float expression = 0.0f;
    };

    double sampleRate = 48000.0;
    double phase = 0.0;
    // Double: a float speed cannot take the expression glide's last steps, and the LFO would
    // settle up to half a percent (at 96 kHz) short of the pedal's rate.
    double speed = -1.0;
    float lamp = 0.0f, light = 0.0f;
    float cell[4] {}, stageState[4] {}, c0[4] {}, c1[4] {}, c2[4] {};
    float dcIn = 0.0f, dcOut = 0.0f;
    float mode = -1.0f, volume = -1.0f, gain = -1.0f, throbAverage = -1.0f;
    std::atomic<float> display { 0.0f };
    float inEnvelope = 0.0f, outEnvelope = 0.0f, norm = 1.0f, limiterGain = 1.0f;
    float deepTarget = 0.0f; // written by the caller before each call
    float deep = -1.0f;
    Biquad peak1, peak2, peakFixed, spring, lowShelf;
    float smooth = 0.0f, brightness = 0.0f, brightnessSmoothed = -1.0f, feedback = 0.0f, levelMap = -1.0f;
    int counter = 0;
    float onset = 0.0f, previousBrightness = -1.0f, slowBrightness = -1.0f;
    // The top of the INTENSITY knob (0 below 0.7, 1 at the end) that DEEP's lamp drive, pulse,
    // shelf and throb scale with, glided; -1 = take the next call's value.
    float deepIntensity = -1.0f;

    void prepare(double rate) noexcept;
    void reset() noexcept;
    void process(float* samples, int n, const Settings& s) noexcept;

    // Output level of the VOLUME knob in dB: 24 v - 18, the part above 0 dB divided by 3.
    static float volumeDb(float v) noexcept;
};

} // namespace virn::dsp
