#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace virn
{

// Description of a user IR file as the pages and tone builders see it.
struct IrInfo
{
    juce::String path;
    int numChannels = 0;
    int length = 0;
    double sampleRate = 0.0;
};

// Trims an IR to four samples before its peak, caps it at 300 ms (with a 15 ms fade when
// cut), high-passes it at 60 Hz, tames a bass hump that stands out of the midrange, and
// returns the gain that brings its pink-weighted response between 80 Hz and 5 kHz to unity.
// The IR itself is not scaled by that gain. Worker or message thread.
float conditionIr(juce::AudioBuffer<float>& ir, double sampleRate);

// The messages an IR load can fail with.
namespace cabIrMessages
{
inline constexpr const char* notFound = "IR file not found.";
inline constexpr const char* wrongType = "IRs must be .wav files.";
inline constexpr const char* unreadable = "That .wav couldn't be read (damaged or unsupported format).";
inline constexpr const char* empty = "That IR is empty.";
inline constexpr const char* tooLong = "That IR is longer than 10 seconds.";
inline constexpr const char* unsupportedRate = "That IR's sample rate is outside 8 kHz to 384 kHz.";
inline constexpr const char* badSamples = "That IR holds damaged samples (not numbers, or far beyond full scale).";
} // namespace cabIrMessages

// Reads the first channel of a cab IR file (wav, aif, aiff or flac) after checking it.
// On failure returns false with one of the messages above, leaving `ir` and `info` alone.
// Lengths a header claims are bounded by the bytes actually in the file before anything is
// allocated, so a hostile header cannot force a huge allocation; the file's structure is walked
// with bounds before the framework's reader opens it, and running out of memory is a failed read.
bool readCabIrFile(const juce::File& file, juce::AudioBuffer<float>& ir, IrInfo& info, juce::String& error);

// A file's IR played at another host rate is taken there by band-limited interpolation, whose
// ripples before a sudden rise belong before the IR's first sample: an IR that starts right at
// its rise (many files begin there) lost them, and played at 48 or 96 kHz a 44.1 kHz cab IR came
// out 1-4 dB off at 8 kHz and 3-7 dB off at 16 kHz. Zeros are put before the rise so that at least
// four samples of silence precede it (at rates up to 48 kHz; proportionally more above), about
// 0.1 ms; an IR that has them already is left alone. Any thread but the audio thread.
void leaveRoomBeforeTheRise(juce::AudioBuffer<float>& ir, double sampleRate);

// A cab IR read and conditioned, waiting to be installed in a cabinet.
struct ReadCabIr
{
    juce::File file;
    juce::AudioBuffer<float> ir;
    IrInfo info;
    float gain = 1.0f;  // conditionIr's
    juce::String error; // empty when the IR was read
};

// readCabIrFile, conditionIr and leaveRoomBeforeTheRise in one, so that the slow half of an IR
// load can run off the message thread. Any thread but the audio thread; running out of memory is
// a failed read.
ReadCabIr readAndConditionCabIr(const juce::File& file);

} // namespace virn
