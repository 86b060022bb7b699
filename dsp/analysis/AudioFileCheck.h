#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace virn
{

enum class AudioContainer
{
    none,
    wav,
    aiff,
    flac,
    ogg,
    mp3
};

// True for a plain file (links followed): a named pipe or a device would block whoever opens it.
bool isRegularFile(const juce::File& file);

// Walks the chunk or block structure of a WAV (RIFF or RF64), AIFF (or AIFC) or FLAC file with
// every length bounded by the file, and the head of an Ogg Vorbis or MP3 stream, before the
// framework's readers see it: they trust metadata lengths (a huge `bext`, `smpl`, `cue ` or
// `INST` length is allocated as claimed, in RF64 after the data too) and loop for ever on a list
// whose entries run past the end of the file or on a frame wider than they copy a step.
// Returns an empty string for a regular file whose structure holds, otherwise the reason;
// `found`, when given, is set to the container that was checked. `hiddenChunks`, when given,
// gets where each metadata chunk the framework's readers must not see starts, hidden from them
// by openAudioFile: a WAV's XML chunks (iXML, axml), which the reader parses while it opens the
// file with a parser that is not safe on hostile text; its cue, sampler-loop and list chunks
// (cue, smpl, LIST), which it turns into a dictionary entry by entry (a 5 MB file of cue points
// held a load for seconds and hundreds of megabytes); and an AIFF's marker and comment chunks
// (MARK, COMT), whose 16-bit counts the reader loops over as claimed, reading past a chunk of
// a few bytes (a 60-byte file of eight such chunks held a load for seconds), and its category
// chunk (cate), whose tags the reader looks for up to two bytes past the chunk's end.
// `samplesStart`, when given, gets where the first sample frame the reader plays of a WAV or
// AIFF starts in the file, in its last chunk of samples (0 for other containers or when there is
// none). Reads headers only; off the audio thread.
juce::String checkAudioFileLayout(const juce::File& file);
juce::String checkAudioFileLayout(const juce::File& file, AudioContainer* found,
                                  std::vector<juce::int64>* hiddenChunks = nullptr,
                                  juce::int64* samplesStart = nullptr);

// Sample rates an impulse response may have: a rate far outside what audio uses makes the
// convolution's resampling (or a length limit given in seconds) run away.
constexpr double kMinIrSampleRate = 8000.0;
constexpr double kMaxIrSampleRate = 384000.0;
inline bool irSampleRateSupported(double rate) { return rate >= kMinIrSampleRate && rate <= kMaxIrSampleRate; }

} // namespace virn
