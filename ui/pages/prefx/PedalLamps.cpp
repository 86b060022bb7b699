/*
 * Turns switch states and published levels into lamp brightness or patch opacity; the only state
 * is the peak that the CEPHEID caller keeps between calls.
 */
#include "ui/pages/prefx/PedalLamps.h"

#include <algorithm>
#include <cmath>

namespace virn::ui
{

float neutronLampBrightness(bool on, float gainReductionDb)
{
    if (!on)
        return 0.0f;
    // Full brightness at 0 dB falls to the 0.6 limit at 6.4 dB; negative reduction counts as 0.
    return std::max(0.6f, 1.0f - std::max(0.0f, gainReductionDb / 16.0f));
}

float cepheidLampBrightness(bool on, float lamp, float intensity, float& peak)
{
    if (!on)
    {
        peak = 0.0f;
        return 0.0f;
    }
    const float level = std::clamp(lamp, 0.0f, 1.0f);
    peak = std::max(peak * 0.985f, level);
    const float i = std::clamp(intensity, 0.0f, 1.0f);
    // Full intensity gives a floor of 0.5, so a weak lamp level isn't scaled up to full
    // brightness.
    const float floorLevel = 0.5f * std::pow(0.98f * std::pow(i, 1.6f) + 0.02f, 1.4f);
    return 0.6f + 0.4f * std::clamp(level / std::max({ peak, floorLevel, 0.0001f }), 0.0f, 1.0f);
}

float crescentPatchOpacity(bool on, float sweep)
{
    if (!on)
        return 1.0f;
    return sweep < 0.0f ? 0.3f : (1.0f - std::min(1.0f, sweep)) * 0.3f;
}

} // namespace virn::ui
