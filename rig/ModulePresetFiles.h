#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace virn
{

// Module presets: one effect module's settings (ZADA ZAZ "TimeLab", DARUV EDO "SpaceLab", VOICELAB
// "VoiceLab", the TEN equaliser "VirnTen") saved under a name, in Presets/<module> of the user
// data folder as a "VIRN_PRESET" XML file with extension ".virnpreset". The root holds "name",
// "module", "format" = 1 and one attribute per module parameter (its normalised value), in the
// processor's parameter order.
//
// Input limits: a preset file is refused unread when it is larger than maxModulePresetBytes or
// nested deeper than storage/BoundedXml allows; a value that is not a number reads as 0 and the
// parameter's own normalised write clamps it.
//
// Message thread; the file work is small and synchronous.

inline constexpr const char* modulePresetExtension = ".virnpreset";
// Real module presets hold at most a few dozen attributes (under 4 KB).
inline constexpr juce::int64 maxModulePresetBytes = 256 * 1024;

// Presets/<module> in the user data folder (the module name made a legal file name). Not created.
juce::File modulePresetFolder(const juce::String& module);
// The parameter-ID prefixes a module stores: "tl", "sl", "teq", else the VOICELAB prefixes.
juce::StringArray modulePresetPrefixes(const juce::String& module);

// The shown names of the module's user presets, sorted; empty for a missing folder.
juce::StringArray listModulePresets(const juce::String& module);
// Writes the module's current values under the name (through a temporary file moved over the
// target); "" on success, else the sentence to show.
juce::String saveModulePreset(juce::AudioProcessor& processor, const juce::String& module, const juce::String& name,
                              bool replace);
// Applies every attribute that names a parameter, one host gesture each; a ZADA ZAZ preset
// without ping-pong values resets those two. False (nothing changed) when the file is missing
// or unreadable.
bool loadModulePreset(juce::AudioProcessor& processor, const juce::String& module, const juce::String& name);
// Moves the named preset to the trash (or deletes it); "" on success, else the sentence.
juce::String deleteModulePreset(const juce::String& module, const juce::String& name);

// The named-file rules the presets use (the rig library keeps the same ones): the legal file
// name of a preset name, and where the named file is (the legal name first, else the first
// file whose stored "name" matches); a non-existent file when none.
juce::String legalModulePresetName(const juce::String& name);
juce::File findModulePresetFile(const juce::File& folder, const juce::String& name);

} // namespace virn
