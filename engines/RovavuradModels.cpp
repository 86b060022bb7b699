#include "engines/RovavuradModels.h"

namespace virn
{

bool rovavuradSwapPending(const RovavuradModels& models)
{
    for (const auto& channel : models.slots)
        for (const auto& slot : channel)
            if (slot.swapPending.load(std::memory_order_relaxed) || slot.liteApplyPending.load(std::memory_order_relaxed))
                return true;
    return false;
}

// Stand-in until the capture engine's take-over exists: the stand-in slots never hold a model,
// so a waiting take-over only has to be acknowledged.
void swapPendingRovavuradModels(RovavuradModels& models, bool enabled)
{
    if (!enabled)
        return;
    for (auto& channel : models.slots)
        for (auto& slot : channel)
        {
            if (slot.swapPending.exchange(false, std::memory_order_acq_rel))
                ++slot.generation;
            slot.liteApplyPending.store(false, std::memory_order_relaxed);
        }
}

} // namespace virn
