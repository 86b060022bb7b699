#include "engines/capture/RovavuradModels.h"

namespace virn
{

bool rovavuradSwapPending(const RovavuradModels& models)
{
    for (const auto& channel : models.slots)
        for (const auto& slot : channel)
            if (slot.swapPending.load(std::memory_order_relaxed)
                || slot.liteApplyPending.load(std::memory_order_relaxed))
                return true;
    return false;
}

// audio thread: each slot tries its busy lock once; a slot that is busy or whose retire list is
// full keeps its waiting model for the next block
void swapPendingRovavuradModels(RovavuradModels& models, bool enabled)
{
    if (!enabled)
        return;
    for (auto& channel : models.slots)
        for (auto& slot : channel)
            slot.tryTakeOver();
}

} // namespace virn
