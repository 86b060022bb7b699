#pragma once

#include "dsp/synth/DavodoRandom.h"

#include <cmath>
#include <cstdint>

namespace virn::dsp
{

// One of the engine's two slow modulation sources, stepped once per control tick. Shapes: 0 sine,
// 1 triangle, 2 saw, 3 square, 4 sample and hold, anything else a smooth random walk. Plain
// record; prepare on the message thread, step on the audio thread.
struct DavodoLfo
{
    int32_t shape = 0;
    float rateHz = 0.1f;
    float phase = 0.0f;
    float previousValue = 0.0f;
    float currentValue = 0.0f;
    float output = 0.0f;
    float smoothingCoef = 0.0f;
    double tickRate = 6000.0;
    uint32_t rng = 0;

    void prepare(double controlRate, float startPhase, uint32_t seed) noexcept
    {
        tickRate = controlRate;
        smoothingCoef = float(1.0 - std::exp(-1.0 / (0.005 * controlRate)));
        phase = startPhase;
        previousValue = currentValue = output = 0.0f;
        rng = seed;
    }

    // One control tick at rate (Hz); returns the smoothed output.
    float step(float rate) noexcept
    {
        phase += float(rate / tickRate);
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            previousValue = currentValue;
            currentValue = bipolarDraw(rng);
        }
        float raw;
        switch (shape)
        {
        case 0:
            raw = std::sin(6.28318530718f * phase);
            break;
        case 1:
            raw = 1.0f - 4.0f * std::abs(phase - 0.5f);
            break;
        case 2:
            raw = 2.0f * phase - 1.0f;
            break;
        case 3:
            raw = phase < 0.5f ? 1.0f : -1.0f;
            break;
        case 4:
            raw = currentValue;
            break;
        default:
            raw = previousValue + (currentValue - previousValue) * (3.0f - 2.0f * phase) * phase * phase;
            break;
        }
        const float c = (shape == 3 || shape == 4) ? smoothingCoef : 1.0f;
        output += (raw - output) * c;
        return output;
    }
};

} // namespace virn::dsp
