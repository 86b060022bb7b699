// The amp stage's hook-up into this chain: its slots, its place in the renderer and its answers
// to the cab stage.
#include "processor/VirnProcessor.h"

#include <cstring>

namespace virn
{

// Constructor, after connectRenderer (the cab stage exists by then).
void VirnProcessor::connectAmpStage()
{
    const ParamResolver resolver = [this](const char* id) -> const std::atomic<float>* const* {
        for (int i = 0; i < numParamSlots; ++i)
            if (std::strcmp(paramSlotIds[i], id) == 0)
                return &paramSlots[size_t(i)];
        return nullptr;
    };
    ampStage = std::make_unique<AmpStage>(renderer, ampSlot, builtinAmpSlots, fullRigChoice, resolver);
    renderer.setStage(ChainPlace::amp, ampStage.get());
    if (cabStage != nullptr)
        cabStage->setContext(ampStage.get());
}

} // namespace virn
