#pragma once

#include "dsp/reverb/EnsembleSettings.h"
#include "dsp/reverb/ReverbRing.h"
#include "dsp/reverb/TankSettings.h"

#include <cmath>

namespace virn::dsp
{

// The fixed voicings of the shimmer sections: the shimmer tank pair (tank A with ensemble A)
// and the style-six pair (tank C with ensemble B), and the render-state follower coefficients
// that go with them. Pure values: any thread, no allocation, so the render path can apply them
// between two samples.
namespace SectionDefaults
{

inline TankSettings shimmerTank() noexcept
{
    TankSettings s;
    s.decaySeconds = 20.0f;
    s.dampHz = 14000.0f;
    s.lineLowCutHz = 20.0f;
    s.lineModDepth = 0.0f;
    s.octaveGain = 0.33f;
    s.twelfthGain = 0.0f;
    s.shimmerLowCutHz = 150.0f;
    s.shimmerHighCutHz = 6000.0f;
    s.shiftGrainMs = 200.0f;
    s.width = 1.0f;
    s.presence = 0.0f;
    s.sizeMs = 70.0f;
    s.diffusion = 0.85f;
    s.inputLowCutHz = 250.0f;
    s.diffuserModDepth = 0.05f;
    s.lineCount = 8.0f;
    s.shiftMode = 2.0f;
    s.householder = 1.0f;
    s.lowDecaySeconds = 1.5f;
    s.lowSplitHz = 700.0f;
    s.lowBoostDb = 6.0f;
    s.alignSearchMs = 0.0f;
    s.lowShelfOrder = 2.0f;
    return s;
}

inline TankSettings styleSixTank() noexcept
{
    TankSettings s = shimmerTank();
    s.decaySeconds = 22.0f;
    s.dampHz = 9500.0f;
    s.lineLowCutHz = 105.455f;
    s.octaveGain = 0.25f;
    s.lineCount = 10.523f;
    s.lowDecaySeconds = 4.905f;
    s.lowSplitHz = 340.0f;
    return s;
}

inline EnsembleSettings shimmerEnsemble() noexcept
{
    EnsembleSettings s;
    s.voices = 6.0f;
    s.driftCents = 1.5f;
    s.vibratoCents = 14.0f;
    s.vibratoHz = 5.5f;
    s.drive = 2.5f;
    s.shapeMix = 0.7f;
    s.body = 1.0f;
    s.lowPassHz = 4500.0f;
    s.highPassHz = 250.0f;
    s.swellSeconds = 0.25f;
    s.baseDelayMs = 6.0f;
    s.delaySpreadMs = 18.0f;
    s.bandCount = 0.0f;
    s.bandLowHz = 400.0f;
    s.bandHighHz = 2500.0f;
    return s;
}

inline EnsembleSettings styleSixEnsemble() noexcept
{
    EnsembleSettings s = shimmerEnsemble();
    s.driftCents = 0.326f;
    s.vibratoCents = 7.0f;
    s.lowPassHz = 3000.0f;
    return s;
}

// Followers of the shimmer tank pair in the render state.
struct ShimmerTankFollowers
{
    float tankEnv, tankPeakFall, tankGateFall, tankGateRise;
};

inline ShimmerTankFollowers shimmerTankFollowers(double sampleRate) noexcept
{
    return { followerCoefficient(0.003f, sampleRate), followerCoefficient(0.4f, sampleRate),
             followerCoefficient(0.8f, sampleRate), followerCoefficient(0.01f, sampleRate) };
}

// Followers of the style-six pair in the render state.
struct StyleSixFollowers
{
    float classicFast, classicSlow, classicGainRise, classicGainAndLiftFall, classicShelf, classicLevelRise,
        classicLevelFall, classicLiftRise;
};

inline StyleSixFollowers styleSixFollowers(double sampleRate) noexcept
{
    const float rate = static_cast<float>(sampleRate);
    return { followerCoefficient(0.005f, sampleRate),     followerCoefficient(0.2f, sampleRate),
             followerCoefficient(0.05f, sampleRate),      followerCoefficient(0.08f, sampleRate),
             1.0f - std::exp(-18849.557f / rate),         followerCoefficient(0.3f, sampleRate),
             followerCoefficient(1.5000001f, sampleRate), followerCoefficient(0.3f, sampleRate) };
}

} // namespace SectionDefaults
} // namespace virn::dsp
