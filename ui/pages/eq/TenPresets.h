#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace virn::ui
{

// The twelve built-in VIRN TEN presets, in menu and stepping order. All use the GRAPHIC mode,
// the fixed band centres, Q 1, both shelves and 0 dB output.
struct TenFactoryPreset
{
    const char* name;
    float gains[10];
    unsigned dynamicMask; // bit n - 1 for band n
    float threshold;
    bool highPassOn;
    float highPassHz;
    bool lowPassOn;
    float lowPassHz;
};
inline constexpr int numTenFactoryPresets = 12;
extern const TenFactoryPreset tenFactoryPresets[numTenFactoryPresets];

// The 59 TEN parameter IDs in the order the settings key lists them.
const juce::StringArray& tenParameterIds();

// A text that changes exactly when one of the 59 TEN values changes in its 4th decimal: "id:value;"
// per parameter, 0 for one the tree lacks. Message thread.
juce::String tenStateKey(juce::AudioProcessorValueTreeState& parameters);

// The module preset of the TEN parameters as they stand: "VIRN_PRESET" with "name", "module",
// "format" and every TEN parameter's normalised value.
juce::ValueTree makeTenPresetTree(juce::AudioProcessorValueTreeState& parameters, const juce::String& name);

// Sets every parameter the tree names (finite values only, each as its own host gesture) and
// leaves the rest; false for a tree that is not a VIRN TEN preset. Message thread.
bool applyTenPresetTree(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree);

} // namespace virn::ui
