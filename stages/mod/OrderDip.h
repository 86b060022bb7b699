#pragma once

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// The dip a chain section takes a new order at, when two of its sounding effects swap places
// and each one's input and what its lines still hold would belong to different signals: 10 ms
// of raised-cosine fade down while the old order plays, a hold of 15 ms in silence once the new
// order is in (the step the swap made at the effects' inputs passes their lines), then 10 ms
// up. Audio thread, one gain a sample.
struct OrderDip
{
    float fade = 1.0f;
    float fadeStep = 1.0f / 480.0f;
    int hold = 0, holdLength = 720;

    void prepare(double sampleRate) noexcept
    {
        fadeStep = static_cast<float>(1.0 / std::max(1.0, 0.01 * sampleRate));
        holdLength = static_cast<int>(0.015 * sampleRate);
        rest();
    }
    void rest() noexcept
    {
        fade = 1.0f;
        hold = 0;
    }
    bool silent() const noexcept { return fade <= 0.0f; }
    bool idle() const noexcept { return hold <= 0 && fade >= 1.0f; }
    // The new order has been taken: the hold in silence starts.
    void newOrderIn() noexcept { hold = holdLength; }
    // Samples of fade down left before silence, at least one.
    int samplesToSilence() const noexcept { return std::max(1, static_cast<int>(std::ceil(fade / fadeStep))); }

    // The gain of the next sample, down while `dipping` (the old order still plays), else held
    // and then up.
    float next(bool dipping) noexcept
    {
        if (dipping)
            fade = std::max(0.0f, fade - fadeStep);
        else if (hold > 0)
            --hold;
        else
            fade = std::min(1.0f, fade + fadeStep);
        return 0.5f - 0.5f * std::cos(3.14159265358979f * fade);
    }
};

} // namespace virn::dsp
