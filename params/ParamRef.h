#pragma once

#include <atomic>
#include <functional>

namespace virn
{

// One parameter as the chain reads it: through the processor's parameter-slot table, so
// that the table's live/frozen switch is honoured on every read. The slot holds a pointer
// to the raw atomic value; a parameter the layout lacks reads as a constant 0.
struct ParamRef
{
    const std::atomic<float>* const* slot = &missingSlot;
    bool exists = false;

    float get() const noexcept { return (*slot)->load(std::memory_order_relaxed); }
    bool on() const noexcept { return get() > 0.5f; }
    int index() const noexcept { return static_cast<int>(get()); }

    static inline const std::atomic<float> missingValue { 0.0f };
    static inline const std::atomic<float>* const missingSlot = &missingValue;
};

// Gives the address of the slot that holds a parameter's current value pointer, or
// nullptr when the layout has no parameter of that ID. Called at construction only.
using ParamResolver = std::function<const std::atomic<float>* const*(const char* id)>;

inline ParamRef resolveParam(const ParamResolver& resolver, const char* id)
{
    ParamRef ref;
    if (resolver)
        if (const auto* slot = resolver(id); slot != nullptr && *slot != nullptr)
        {
            ref.slot = slot;
            ref.exists = true;
        }
    return ref;
}

} // namespace virn
