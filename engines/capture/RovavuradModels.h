#pragma once

#include "engines/capture/NamSlot.h"

namespace virn
{

// The ROVAVURAD amp family: 5 channels x 6 gain slots, filled only by the background loader.
struct RovavuradModels
{
    static constexpr int numChannels = 5;
    static constexpr int numGainSlots = 6;

    NamSlot slots[numChannels][numGainSlots];
    std::atomic<bool> loaded[numChannels][numGainSlots] {};
    float levels[numChannels][numGainSlots] {};
};

// audio thread: a model take-over or a lite change waits in one of the thirty slots
bool rovavuradSwapPending(const RovavuradModels& models);
// audio thread: performs the take-over step of every slot that has one waiting (never waits)
void swapPendingRovavuradModels(RovavuradModels& models, bool enabled);

} // namespace virn
