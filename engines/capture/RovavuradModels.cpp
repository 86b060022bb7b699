/*
 * Answers which channel and gain step can be played from the loaded flags, and runs the take-over
 * of waiting models. The choice falls back in two stages: first to a channel with every gain step
 * loaded, then, within a channel, to the nearest loaded step. The pending check and the take-over
 * walk the same slots.
 */
#include "engines/capture/RovavuradModels.h"

#include "engines/capture/RovavuradNames.h"

namespace virn
{

bool RovavuradModels::complete(int channel) const noexcept
{
    if (channel < 0 || channel >= numChannels)
        return false;
    // Goes through slotOfStep, so a missing preset level (slot 1) does not make a channel
    // incomplete.
    for (const int slot : slotOfStep)
        if (!loaded[channel][slot].load(std::memory_order_relaxed))
            return false;
    return true;
}

int rovavuradChannelIndex(const RovavuradModels& models, int anChannel, int anVoicing) noexcept
{
    int wanted = 0;
    if (anChannel <= 0)
        wanted = anVoicing > 0 ? 1 : 0;
    else if (anChannel == 1)
        wanted = 2;
    else
        wanted = anVoicing > 0 ? 4 : 3;
    if (models.complete(wanted))
        return wanted;
    for (const int channel : { 3, 4, 2, 0, 1 })
        if (models.complete(channel))
            return channel;
    return -1;
}

int nearestLoadedGainLevel(const RovavuradModels& models, int channel, int step) noexcept
{
    if (channel < 0 || channel >= RovavuradModels::numChannels)
        return -1;
    // Widens the search one step at a time: from step 3 with only 0 and 4 loaded, distance 1 tries
    // 2, then 4, and returns 4. The result is a step, which still has to go through slotOfStep to
    // index a slot.
    for (int distance = 0; distance < RovavuradModels::numGainSteps; ++distance)
        for (const int s : { step - distance, step + distance })
            if (s >= 0 && s < RovavuradModels::numGainSteps
                && models.loaded[channel][RovavuradModels::slotOfStep[s]].load(std::memory_order_relaxed))
                return s;
    return -1;
}

void readRovavuradLevelMeta(RovavuradModels& models, const juce::var& meta, int channel, juce::StringArray* refused)
{
    applyRovavuradLevelMeta(models.levelTrimDb, meta, channel, refused);
}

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
