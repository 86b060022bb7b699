#pragma once

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// A gain that follows its target along straight 50 ms ramps (a new target restarts the
// ramp from the current value). In cross-fade mode, used while a polarity change is
// heard, a new target does not restart the ramp but retargets it, so that the gain glides
// with the crossfade instead of stepping with each block's estimate. Audio thread.
class GainMatchSmoother
{
public:
    void prepare(double sampleRate) noexcept
    {
        steps = std::max(1, static_cast<int>(std::floor(0.05 * sampleRate)));
        reset(1.0f);
    }

    void reset(float value) noexcept
    {
        current = target = value;
        step = 0.0f;
        left = 0;
    }

    void setTarget(float value, bool crossfade) noexcept
    {
        if (value == target)
            return;
        target = value;
        if (crossfade && left > 0)
        {
            step = (target - current) / static_cast<float>(left);
            return;
        }
        left = steps;
        step = (target - current) / static_cast<float>(steps);
    }

    float next() noexcept
    {
        if (left > 0)
        {
            current += step;
            if (--left == 0)
                current = target;
        }
        return current;
    }

    float value() const noexcept { return current; }
    float targetValue() const noexcept { return target; }

private:
    float current = 1.0f, target = 1.0f, step = 0.0f;
    int left = 0, steps = 2400;
};

} // namespace virn::dsp
