#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Whether a cab A microphone path counts as built-in when the guitar cab is remembered:
// empty, inside a "VIRN-builtin" folder, or a "VIRN Bass 8x10" IR.
bool isBuiltinCabIr(const juce::String& path);

// The two default cab IRs as WAV files in the user's own builtin content folder
// (builtinContentFolder), written unless the file there holds their bytes exactly; no file when
// that folder cannot be had. Index 0 is microphone 1 (left), 1 microphone 2 (right).
juce::File defaultCabIrFile(int index);
juce::String defaultCabIrName(int index);

// The program's own default cab IR file when a stored path names one in a "VIRN-builtin" folder
// (earlier builds kept them in the shared temporary folder, where anyone could put a file of
// that name); else an empty file.
juce::File ownDefaultCabIr(const juce::String& storedPath);

} // namespace virn
