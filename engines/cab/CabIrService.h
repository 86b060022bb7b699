#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Whether a cab A microphone path counts as built-in when the guitar cab is remembered:
// empty, inside a "VIRN-builtin" folder, or a "VIRN Bass 8x10" IR.
bool isBuiltinCabIr(const juce::String& path);

// The two default cab IRs as WAV files in the temporary "VIRN-builtin" folder, written when
// missing or of another size. Index 0 is microphone 1 (left), 1 microphone 2 (right).
juce::File defaultCabIrFile(int index);
juce::String defaultCabIrName(int index);

} // namespace virn
