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
    // 0 smallest, 1 full size. May be called on the audio thread for a size that
    // prepare_slim_value readied off it: it then only switches (no allocation, lock or reset). A
    // size chosen again starts from a fresh state, not from the history it was left with.
    virtual void set_slim_value(double value) = 0;
    // Off the audio thread, also while another thread plays the model: builds the size for value
    // if needed and resets it when it holds an old history, without switching to it.
    virtual void prepare_slim_value(double value) = 0;
    // The values, ascending, at which set_slim_value changes the size.
    virtual std::vector<double> slim_breakpoints() const = 0;
};
} // namespace nam
