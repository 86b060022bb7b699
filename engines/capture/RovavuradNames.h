#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Channel (0 CLEAN 1, 1 CLEAN 2, 2 CRUNCH, 3 BLAST 1, 4 BLAST 2) and level slot (0 "010",
// 1 preset, 2 "025", 3 "050", 4 "075", 5 "100") of an ROVAVURAD model file name or path; false
// with both -1 when it names none. A name without a level part is the preset level. Pure.
bool parseRovavuradModelName(const juce::String& name, int& channel, int& level);

// Level slot of a level tag ("g010", "25", "preset", "100%"), -1 when it is none. Tags are
// compared exactly, so "G010" is none. Pure.
int parseRovavuradLevel(const juce::String& tag);

// Bit c set when channel c is complete (levels 010, 025, 050, 075 and 100) among the given
// resource names ("rovavurad_crunch_g050_nam": the embedded store's names, with the extension's
// dot made "_"). Pure.
unsigned scanRovavuradModelNames(const juce::StringArray& resourceNames);

// The same over the embedded resource table; the scan runs once per process. Any thread.
unsigned scanEmbeddedRovavuradModels();
bool rovavuradModelsEmbedded(int channel);

// Largest loudness trim a level file may ask for, in dB either way.
constexpr double rovavuradMaxLevelTrimDb = 40.0;

// Stores a level file's values (negated) as one channel's trims per level slot; a key is read
// as a level tag the way a model name's level part is ("gpre", "g010"...). A value that is not
// finite or lies beyond the trim range is refused: its level is left untrimmed (0 dB) and its
// key is added to `refused` when given. Any thread.
void applyRovavuradLevelMeta(float (&levelTrimDb)[5][6], const juce::var& meta, int channel,
                             juce::StringArray* refused = nullptr);

} // namespace virn
