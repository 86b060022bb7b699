#pragma once

#include "dsp/analysis/AudioFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace virn
{

// Why an audio file was not read.
enum class AudioFileFault
{
    none,
    layout,      // not a regular file, or its structure does not hold (checkAudioFileLayout)
    unsupported, // no reader for it, or no channels
    sampleRate,  // outside kMinIrSampleRate .. kMaxIrSampleRate
    empty,       // no samples
    tooLong,     // longer than the limit, where a longer file is refused
    badSamples,  // samples that are not finite, or far beyond full scale
    memory,      // not enough memory
    unreadable   // the reader failed
};

// A reader made after every check that needs no sample data. `frames` is the length the header
// claims, bounded by the bytes in the file for uncompressed formats.
struct OpenedAudioFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    AudioContainer container = AudioContainer::none;
    juce::int64 frames = 0;
    AudioFileFault fault = AudioFileFault::none;
    juce::String problem; // why, in words, when fault is set

    // The stream the reader owns, to tell when a decoder has taken the whole file.
    juce::InputStream* stream = nullptr;
};

// The reader is made by the format the structure check found, whatever the file's extension.
// Any thread but the audio thread.
OpenedAudioFile openAudioFile(const juce::File& file);

struct AudioFileLimits
{
    double maxSeconds = 10.0; // at the file's own rate
    bool cutLonger = false;   // a longer file is read to maxSeconds (true) or refused (false)
    int channels = 2;         // at most this many, from the first
};

struct AudioFileContent
{
    juce::AudioBuffer<float> audio; // min(channels, the file's) channels
    double sampleRate = 0.0;
    int fileChannels = 0;
    bool cut = false; // the file held more than maxSeconds and was read to it
    AudioFileFault fault = AudioFileFault::none;
    juce::String problem;
};

// Reads an audio file through openAudioFile within the limits. An uncompressed file is read as
// long as its bytes allow; a compressed one in bounded pieces, so that memory follows what the
// decoder makes, not what the header claims (past the file's last byte the framework's decoders
// pad with silence: a silent piece there ends the read). Refuses samples that are not finite or
// beyond kMaxSampleMagnitude. Any thread but the audio thread; running out of memory is a fault.
AudioFileContent readAudioFile(const juce::File& file, const AudioFileLimits& limits);

// +60 dBFS: louder than any recording or response; a sample beyond it is damage.
constexpr float kMaxSampleMagnitude = 1000.0f;

} // namespace virn
