#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace virn::dsp
{

// A gain that follows its target along straight 50 ms ramps (a new target restarts the ramp
// from the present value). While a polarity change of cab B is being heard the target moves
// along an S-curve of the same length instead, so that the gain eases in and out with the
// polarity crossfade rather than bending at each block's new estimate. Audio thread.
class GainMatchSmoother
{
public:
    void prepare(double sampleRate) noexcept
    {
        rampSamples = std::max(0, static_cast<int>(std::floor(0.05 * sampleRate)));
        glideLength = std::max(1, rampSamples);
        reset(1.0f);
    }

    // The value at once, no ramp or glide running.
    void reset(float value) noexcept
    {
        current = target = value;
        countdown = 0;
        step = 0.0f;
        glideFrom = glideTo = glideValue = value;
        glidePos = glideLength;
        gliding = false;
    }

    void setTarget(float value, bool sCurve) noexcept
    {
        if (value == targetValue())
            return;
        if (sCurve)
        {
            const float from = gliding ? glideValue : current;
            glideFrom = glideTo = glideValue = from;
            glidePos = glideLength;
            if (from != value)
            {
                glideTo = value;
                glidePos = 0;
            }
            current = target = value;
            countdown = 0;
            gliding = true;
            return;
        }
        if (gliding)
        {
            // The glide stops where it is; the linear ramp takes over from there.
            current = target = glideValue;
            countdown = 0;
            gliding = false;
        }
        if (nearlyEqual(value, target))
            return;
        if (rampSamples > 0)
        {
            target = value;
            countdown = rampSamples;
            step = (value - current) / static_cast<float>(rampSamples);
        }
        else
        {
            current = target = value;
            countdown = 0;
        }
    }

    float next() noexcept
    {
        if (gliding)
        {
            if (glidePos < glideLength)
                ++glidePos;
            if (glidePos < glideLength)
            {
                const float u = static_cast<float>(glidePos) / static_cast<float>(glideLength);
                glideValue = glideFrom + (glideTo - glideFrom) * u * u * (3.0f - 2.0f * u);
            }
            else
            {
                glideValue = glideTo;
                gliding = false;
            }
            return glideValue;
        }
        if (countdown > 0)
        {
            --countdown;
            current = countdown == 0 ? target : current + step;
            return current;
        }
        return target;
    }

    // The value the last next() returned (the start value before any).
    float value() const noexcept { return gliding ? glideValue : current; }
    // The value in force: where the glide or the ramp is heading.
    float targetValue() const noexcept { return gliding ? glideTo : target; }
    bool isGliding() const noexcept { return gliding; }

private:
    // Equal within float precision (relative), or both tiny; a non-finite value counts only
    // when it is exactly the same.
    static bool nearlyEqual(float a, float b) noexcept
    {
        if (!std::isfinite(a) || !std::isfinite(b))
            return a == b;
        const float difference = std::abs(a - b);
        return difference <= std::numeric_limits<float>::min()
               || difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
    }

    float current = 1.0f, target = 1.0f, step = 0.0f;
    int countdown = 0, rampSamples = 2400;
    float glideFrom = 1.0f, glideTo = 1.0f, glideValue = 1.0f;
    int glidePos = 2400, glideLength = 2400;
    bool gliding = false;
};

} // namespace virn::dsp
