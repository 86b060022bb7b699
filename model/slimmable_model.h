#pragma once
// The size-change interface of models that can run smaller (the slimmable container and the
// slimmable WaveNet). Clients find it by dynamic cast on a loaded model.

#include <vector>

namespace nam
{
class SlimmableModel
{
public:
    virtual ~SlimmableModel() = default;
    // 0 smallest, 1 full size. May be called on the audio thread: an implementation must not
    // allocate, lock or warm up there; sizes are prepared off the audio thread beforehand.
    virtual void set_slim_value(double value) = 0;
    // The values, ascending, at which set_slim_value changes the size.
    virtual std::vector<double> slim_breakpoints() const = 0;
};
} // namespace nam
