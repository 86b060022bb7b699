#pragma once

#include "dsp/reverb/ReverbEngine.h"

namespace virn::dsp
{

// The per-block values of the render path. Each glide is a one-pole coefficient,
// 1 - exp(-1 / (T rate)), from its time constant T below.
struct ReverbEngine::BlockCoefficients
{
    // Decay, mix, damping and shimmer: fast enough to follow a turn of the knob, slow enough that
    // a step makes no zipper noise.
    static constexpr double controlGlideSeconds = 0.02;
    // Modulation depth: its changes move every delay line's read position, heard as pitch wobble.
    static constexpr double modulationGlideSeconds = 0.08;
    // Freeze: long enough that closing the tank's feedback loop makes no click.
    static constexpr double freezeGlideSeconds = 0.035;
    // Pre-delay: a moving read tap bends the pitch of what passes it, so it moves slowly.
    static constexpr double preDelayGlideSeconds = 0.4;
    // The size's delay-line lengths: slower still, so that a size change swells instead of chirps.
    static constexpr double lineLengthGlideSeconds = 0.5;
    // Input trim and the stereo balance's width.
    static constexpr double trimGlideSeconds = 0.03;
    // The input energy of each side that the stereo balance reads: about a period of a low note.
    static constexpr double energyFollowSeconds = 0.01;
    // The correcting gains (shimmer normalisation, reference match, filter blends, balance).
    static constexpr double gainGlideSeconds = 0.05;

    float controlGlide = 0.0f, modulationGlide = 0.0f, freezeGlide = 0.0f, preDelayGlide = 0.0f;
    float lineLengthGlide = 0.0f, trimGlide = 0.0f, energyFollow = 0.0f, gainGlide = 0.0f;
    float energyPeakDecay = 1.0f;
    float fadeStep = 0.0f;
    // A change of shimmer style fades the layer's return out and in over this time.
    static constexpr double styleFadeSeconds = 0.02;
    float styleFadeStep = 0.0f;
    float shelf = 0.0f;
    float lowGainTarget = 0.0f;
    float referenceGainTarget = 1.0f;
    float peakDecay = 1.0f;
};

} // namespace virn::dsp
