#include "processor/TenEqModel.h"

#include "stages/eq/TenEq.h"

namespace virn
{

TenSectionCoefficients designTenSection(float sampleRate, int kind, float frequencyHz, float gainDb, float q) noexcept
{
    // designBand reads nothing but the rate, so a default stage that is never prepared will do.
    TenEq eq;
    eq.sampleRate = sampleRate;
    TenEq::Coefficients k;
    eq.designBand(kind, frequencyHz, gainDb, q, k);
    return { k.b0, k.b1, k.b2, k.a1, k.a2 };
}

} // namespace virn
