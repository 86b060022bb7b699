#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

// The shift, in samples at mic 2's rate, that best lines mic 2's IR up with mic 1's by
// cross-correlation: from -4 (mic 2 advanced) to +1 ms (mic 2 delayed). 0 unless the shift
// improves the normalised correlation by at least 0.1. Message-thread work.
int findMicAlignLag(const juce::AudioBuffer<float>& mic1Ir, double mic1Rate, const juce::AudioBuffer<float>& mic2Ir,
                    double mic2Rate);

} // namespace virn
