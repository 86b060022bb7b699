#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Channel (0 CLEAN 1 .. 4 BLAST 2) and gain slot (0 "010", 1 preset, 2 "025", 3 "050",
// 4 "075", 5 "100") of an ROVAVURAD model file name; false with both -1 when it names none.
bool parseRovavuradModelName(const juce::String& name, int& channel, int& gainSlot);

// Gain slot of a level tag ("g010", "025", "preset", "100%"...), -1 when it is none.
int rovavuradGainSlotForTag(const juce::String& tag);

// Largest loudness trim a level file may ask for, in dB either way.
constexpr double rovavuradMaxLevelTrimDb = 40.0;

// Stores a level file's values (negated) as one channel's levels per gain slot. A value that is
// not finite or lies beyond the trim range is refused: its level is left untrimmed (0 dB) and
// its key is added to `refused` when given. Any thread.
void applyRovavuradLevelMeta(float (&levels)[5][6], const juce::var& json, int channel,
                             juce::StringArray* refused = nullptr);

} // namespace virn
