#pragma once

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// One channel of the synth's four-pole saturating ladder low-pass (zero-delay feedback, a
// rational tanh stand-in at the input). Plain record; set on the audio thread at the control
// tick, processed per voice sample, multiply-add only.
struct LadderFilter
{
    float s[4] {};
    float g = 0.0f;
    float G = 0.0f;
    float k = 0.0f;
    float drive = 1.0f;
    float compensation = 0.5f; // the input gains 1 + 0.5 k so resonance does not thin the pass band
    float outputGain = 1.0f;
    double sampleRate = 96000.0;

    // Cutoff clamped to 12 Hz .. 0.42 x rate (the ceiling wins), resonance 0..1.05 mapped to a
    // feedback of 0..4.158, drive at least 1. Real-time safe.
    void set(float cutoffHz, float resonance, float driveIn) noexcept
    {
        float fc = std::max(cutoffHz, 12.0f);
        fc = std::min(fc, float(0.42 * sampleRate));
        g = float(std::tan(3.14159265358979323846 * fc / sampleRate));
        G = g / (g + 1.0f);
        k = resonance > 1.05f ? 4.158f : 3.96f * std::max(resonance, 0.0f);
        drive = std::max(driveIn, 1.0f);
        outputGain = 1.0f / (0.4f * drive + 0.6f);
    }

    // A fresh filter at its rate: states 0, drive 1, no feedback, cutoff min(0.42 x rate, 1 kHz).
    void start(double rate) noexcept
    {
        sampleRate = rate;
        for (auto& v : s)
            v = 0.0f;
        g = float(std::tan(3.14159265358979323846 * std::min(0.42 * rate, 1000.0) / rate));
        G = g / (1.0f + g);
        k = 0.0f;
        drive = 1.0f;
        outputGain = 1.0f;
    }

    void clear() noexcept
    {
        for (auto& v : s)
            v = 0.0f;
    }

    // The saturation: exact 1 at 3, bounded at any input.
    static float saturate(float u) noexcept
    {
        u = std::clamp(u, -3.0f, 3.0f);
        const float u2 = u * u;
        return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
    }

    float process(float x) noexcept
    {
        const float G2 = G * G;
        const float G3 = G2 * G;
        const float S = (G3 * s[0] + G2 * s[1] + G * s[2] + s[3]) / (1.0f + g);
        const float u = ((1.0f + k * compensation) * drive * x - k * S) / (1.0f + k * G2 * G2);
        float in = saturate(u);
        for (auto& state : s)
        {
            const float v = (in - state) * G;
            const float y = state + v;
            state = y + v;
            in = y;
        }
        return in * outputGain;
    }
};

} // namespace virn::dsp
