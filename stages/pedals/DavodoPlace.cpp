#include "stages/pedals/DavodoPlace.h"

#include "chain/ChainStage.h"

namespace virn
{

void DavodoPlace::process(ChainBlock& block, float* samples, int numSamples) noexcept
{
    // The KEYS pedal pass plays the keys through the pedals; nothing of this step applies.
    if (block.keysPedalPass)
        return;
    const float amount = palmTightAmount.load(std::memory_order_relaxed);
    if (ptOn.on() && amount >= 0.0f)
        palm.process(samples, numSamples, amount);
}

} // namespace virn
