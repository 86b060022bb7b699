/*
 * Screens an impulse response file and loads it into memory, turning each failure into one
 * sentence for the player. Both entry points test the path and extension first, then map the audio
 * reader's fault code through a single message table. The check judges length and channel count
 * from the opened file, while the load takes in the samples and fills the caller's ReverbIr.
 */
#include "dsp/reverb/ReverbIrLoader.h"

#include "dsp/analysis/AudioFileRead.h"

namespace virn
{

namespace
{
constexpr const char* unreadable = "That file couldn't be read (damaged or unsupported format).";
constexpr double maxSeconds = 20.0;

// A fault with no case of its own falls to the general unreadable message, so a failure never
// comes back as the empty success string.
juce::String messageFor(AudioFileFault fault)
{
    switch (fault)
    {
    case AudioFileFault::none:
        return {};
    case AudioFileFault::sampleRate:
        return "That IR's sample rate is outside 8 kHz to 384 kHz.";
    case AudioFileFault::empty:
        return "That IR is empty.";
    case AudioFileFault::tooLong:
        return "That IR is longer than 20 seconds.";
    case AudioFileFault::badSamples:
        return "That IR holds damaged samples (not numbers, or far beyond full scale).";
    case AudioFileFault::memory:
        return "Not enough memory to load that IR.";
    default:
        return unreadable;
    }
}

juce::String checkName(const juce::File& ir)
{
    if (ir == juce::File() || !ir.existsAsFile())
        return "Reverb IR file not found.";
    if (!ir.hasFileExtension("wav;aif;aiff;flac"))
        return "Reverb IRs must be .wav, .aiff or .flac files.";
    return {};
}
} // namespace

// The framework's readers trust the lengths in a file's metadata, so the structure is walked
// with bounds first; the checks that need no sample data come before any is read.
juce::String checkReverbIrFile(const juce::File& ir, bool& stereo)
{
    // Cleared first so that each early return reports mono.
    stereo = false;
    if (auto message = checkName(ir); message.isNotEmpty())
        return message;
    auto opened = openAudioFile(ir);
    if (opened.fault != AudioFileFault::none)
        return messageFor(opened.fault);
    if (opened.frames < 8)
        return messageFor(AudioFileFault::empty);
    // Counted in frames at the file's own rate: at 48 kHz, 960000 frames pass and 960001 fail.
    if (opened.frames > juce::int64(opened.reader->sampleRate * maxSeconds))
        return messageFor(AudioFileFault::tooLong);
    stereo = opened.reader->numChannels >= 2;
    return {};
}

juce::String readReverbIr(const juce::File& file, ReverbIr& ir)
{
    if (auto message = checkName(file); message.isNotEmpty())
        return message;
    auto read = readAudioFile(file, { maxSeconds, false, 2 });
    // Same 8-sample floor as the check, applied only when the reader reported no fault, so an
    // earlier fault keeps its own message.
    if (read.fault == AudioFileFault::none && read.audio.getNumSamples() < 8)
        read.fault = AudioFileFault::empty;
    if (read.fault != AudioFileFault::none)
        return messageFor(read.fault);
    // ir is written only once nothing can fail, so a failed load leaves its previous contents
    // alone. The channel count is taken from ir.samples because read.audio has just been moved
    // from.
    ir.samples = std::move(read.audio);
    ir.sampleRate = read.sampleRate;
    ir.stereo = ir.samples.getNumChannels() > 1;
    return {};
}

} // namespace virn
