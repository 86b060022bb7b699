#pragma once

#include <array>
#include <atomic>

namespace virn::dsp
{

// Tells the chain whether any capture model waits to be handed over on the audio thread,
// so that the output can fade around the hand-over instead of clicking. It only reads the
// slots' atomic flags; the hand-over itself belongs to the capture slots.
//
// Wiring (message thread, before audio starts): one entry per single capture slot, in the
// order amp capture, pedal captures 1-4, DOVUDO, DAZU, ZOZEROZOVO, VIRIVU BX, each naming
// that slot's pending-swap and pending-lite flags; and the ROVAVURAD model set's query.
class SwapWatch
{
public:
    static constexpr int numSlots = 9;
    using PendingQuery = bool (*)(const void* context) noexcept;

    void setSlot(int index, const std::atomic<bool>* pendingSwap, const std::atomic<bool>* pendingLite) noexcept
    {
        if (index >= 0 && index < numSlots)
            slots[static_cast<size_t>(index)] = { pendingSwap, pendingLite };
    }

    void setRovavuradQuery(PendingQuery query, const void* context) noexcept
    {
        rovavuradQuery = query;
        rovavuradContext = context;
    }

    // Audio thread. `rovavuradChannel` is the ROVAVURAD channel in force (-1 before the
    // first choice); `rovavuradSwitchedOn` says that `anOn` exists and is above 0.5.
    bool captureSwapPending(int rovavuradChannel, bool rovavuradSwitchedOn) const noexcept
    {
        for (const auto& slot : slots)
            if (isSet(slot.pendingSwap) || isSet(slot.pendingLite))
                return true;
        if (rovavuradQuery == nullptr || !rovavuradQuery(rovavuradContext))
            return false;
        return rovavuradChannel >= 0 || rovavuradSwitchedOn;
    }

private:
    struct SlotFlags
    {
        const std::atomic<bool>* pendingSwap = nullptr;
        const std::atomic<bool>* pendingLite = nullptr;
    };

    static bool isSet(const std::atomic<bool>* flag) noexcept
    {
        return flag != nullptr && flag->load(std::memory_order_acquire);
    }

    std::array<SlotFlags, numSlots> slots {};
    PendingQuery rovavuradQuery = nullptr;
    const void* rovavuradContext = nullptr;
};

} // namespace virn::dsp
