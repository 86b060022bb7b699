#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Walks the chunk or block structure of a WAV (RIFF or RF64), AIFF (or AIFC) or FLAC file with
// every length bounded by the file, before the framework's readers see it: they trust metadata
// lengths (a huge `bext`, `smpl`, `cue ` or `INST` length is allocated as claimed) and loop for
// ever on a list whose entries run past the end of the file. Returns an empty string for a file
// whose structure holds, otherwise the reason. Reads headers only; off the audio thread.
juce::String checkAudioFileLayout(const juce::File& file);

// Sample rates an impulse response may have: a rate far outside what audio uses makes the
// convolution's resampling (or a length limit given in seconds) run away.
constexpr double kMinIrSampleRate = 8000.0;
constexpr double kMaxIrSampleRate = 384000.0;
inline bool irSampleRateSupported(double rate) { return rate >= kMinIrSampleRate && rate <= kMaxIrSampleRate; }

} // namespace virn
