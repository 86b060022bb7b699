#pragma once

#include "dsp/synth/StateVariableFilter.h"

namespace virn::dsp
{

// One stereo vowel bank: five band sections per channel (left at the formant frequencies, right
// at the slightly detuned companions, so the two sides beat gently) and a low-pass "body"
// section. Coefficients are written at the control tick; process is multiply-add only.
struct FormantBank
{
    StateVariableFilter band[5][2];
    StateVariableFilter body[2];
    float level[5] {};

    // lowGain 0 skips the body section, whose state then holds still.
    float process(int channel, float x, float lowGain, bool runLow) noexcept
    {
        float sum = 0.0f;
        for (int b = 0; b < 5; ++b)
        {
            auto& f = band[b][channel];
            sum += level[b] * f.k * f.process(x).band;
        }
        if (runLow)
            sum += lowGain * body[channel].process(x).low;
        return sum;
    }

    void clear() noexcept
    {
        for (auto& pair : band)
            for (auto& f : pair)
                f.clear();
        for (auto& f : body)
            f.clear();
    }
};

} // namespace virn::dsp
