#pragma once

#include "dsp/reverb/ReverbEngine.h"

namespace virn::dsp
{

// The per-block values of the render path (coefficients as 1 - exp(-1 / (T rate))).
struct ReverbEngine::BlockCoefficients
{
    float k20 = 0.0f, k80 = 0.0f, k500 = 0.0f, k35 = 0.0f, k400 = 0.0f, k30 = 0.0f, k10 = 0.0f, k50 = 0.0f;
    float energyPeakDecay = 1.0f;
    float fadeStep = 0.0f;
    float shelf = 0.0f;
    float lowGainTarget = 0.0f;
    float referenceGainTarget = 1.0f;
    float peakDecay = 1.0f;
};

} // namespace virn::dsp
