#pragma once

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// The synth's attack-decay-sustain-release generator (one-pole segments; the attack aims past 1
// so it rises almost linearly and ends in finite time). Plain record; coefficients off the sample
// loop, advance once per voice sample on the audio thread.
struct DavodoEnvelope
{
    enum Stage
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustainStage = 3,
        release = 4
    };

    float attackMs = 5.0f;
    float decayMs = 200.0f;
    float sustain = 0.7f;
    float releaseMs = 300.0f;
    float level = 0.0f;
    float attackCoef = 0.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    int stage = idle;
    double sampleRate = 48000.0;

    // One-pole coefficient of a time constant in ms at the envelope's rate.
    float coefficientFor(double ms) const noexcept
    {
        const double samples = ms * 0.001 * sampleRate;
        return samples > 0.0 ? float(1.0 - std::exp(-1.0 / samples)) : 1.0f;
    }

    void updateCoefficients() noexcept
    {
        attackCoef = coefficientFor(std::max(attackMs, 0.5f) * 0.55);
        decayCoef = coefficientFor(std::max(decayMs, 1.0f) * 0.35);
        releaseCoef = coefficientFor(std::max(releaseMs, 2.0f) * 0.3);
    }

    // Idle at a rate, with fresh coefficients.
    void restart(double rate) noexcept
    {
        sampleRate = rate;
        level = 0.0f;
        stage = idle;
        updateCoefficients();
    }

    // A retrigger rises from wherever the level is.
    void noteOn() noexcept { stage = attack; }
    void noteOff() noexcept
    {
        if (stage != idle)
            stage = release;
    }

    float advance() noexcept
    {
        switch (stage)
        {
        case attack:
            level += (1.25f - level) * attackCoef;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = decay;
            }
            break;
        case decay:
            level += (sustain - level) * decayCoef;
            if (std::abs(level - sustain) < 1e-4f)
                stage = sustainStage;
            break;
        case sustainStage:
            level = sustain;
            break;
        case release:
            level += (0.0f - level) * releaseCoef;
            if (level < 1e-5f)
            {
                level = 0.0f;
                stage = idle;
            }
            break;
        default:
            break;
        }
        return level;
    }
};

} // namespace virn::dsp
