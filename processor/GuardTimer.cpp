// Chain A's 66 ms housekeeping on the message thread.
// PARTLY A STAND-IN: only the freeing of retired capture models runs; the cab match refresh, the
// ROVAVURAD start and the dual-link pedal mirror are still to be built with their services.
#include "processor/VirnProcessor.h"

namespace virn
{

void VirnProcessor::timerCallback()
{
    auto freeAll = [](VirnProcessor& p) {
        p.ampSlot.freeRetired();
        for (auto& s : p.pedalSlots)
            s.freeRetired();
        for (auto& s : p.builtinAmpSlots)
            s.freeRetired();
        for (auto& channel : p.rovavuradModels.slots)
            for (auto& s : channel)
                s.freeRetired();
    };
    freeAll(*this);
    if (chainB != nullptr)
        freeAll(*chainB);
}

} // namespace virn
