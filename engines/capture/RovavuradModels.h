#pragma once

#include "engines/capture/NamSlot.h"

#include <juce_core/juce_core.h>

namespace virn
{

// The ROVAVURAD amp family: 5 channels x 6 level slots, filled only by the background loader.
// loaded and levelTrimDb are written by the loader and read by the audio thread and the pages.
struct RovavuradModels
{
    static constexpr int numChannels = 5;
    static constexpr int numGainSlots = 6;
    static constexpr int numGainSteps = 5;
    // The level slot each step of the Gain control plays (slot 1, the preset level, is none).
    static constexpr int slotOfStep[numGainSteps] { 0, 2, 3, 4, 5 };

    using TrimTable = float[numChannels][numGainSlots];

    NamSlot slots[numChannels][numGainSlots];
    // Set (release) once a level's model and trim are in place; the audio thread reads a trim
    // only for a level it has seen loaded (acquire).
    std::atomic<bool> loaded[numChannels][numGainSlots] {};
    TrimTable levelTrimDb {};

    // All five gain steps of the channel are loaded (any thread).
    bool complete(int channel) const noexcept;
};

// The channel to play for the amp's channel (0 CLEAN, 1 CRUNCH, 2 BLAST) and voicing (0, 1)
// choices: the wanted one when complete, else the first complete of BLAST 1, BLAST 2, CRUNCH,
// CLEAN 1, CLEAN 2; -1 when none is. Any thread.
int rovavuradChannelIndex(const RovavuradModels& models, int anChannel, int anVoicing) noexcept;

// The loaded gain step (0..4) nearest to `step` (0..4) in the channel, the lower one on a tie;
// -1 when none is loaded. Any thread.
int nearestLoadedGainLevel(const RovavuradModels& models, int channel, int step) noexcept;

// A channel's level-meta file, parsed: its trims into levelTrimDb[channel] (see
// applyRovavuradLevelMeta). Loader thread.
void readRovavuradLevelMeta(RovavuradModels& models, const juce::var& meta, int channel,
                            juce::StringArray* refused = nullptr);

// audio thread: a model take-over or a lite change waits in one of the thirty slots
bool rovavuradSwapPending(const RovavuradModels& models);
// audio thread: performs the take-over step of every slot that has one waiting (never waits)
void swapPendingRovavuradModels(RovavuradModels& models, bool enabled);

} // namespace virn
