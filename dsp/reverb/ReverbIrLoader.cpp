#include "dsp/reverb/ReverbIrLoader.h"

#include "dsp/analysis/AudioFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <new>

namespace virn
{

namespace
{
constexpr const char* unreadable = "That file couldn't be read (damaged or unsupported format).";

// Opens a reverb IR after every check that needs no sample data. The framework's readers trust
// the lengths in a file's metadata, so the structure is walked with bounds first, and running out
// of memory while a reader is built is a failed load like any other.
juce::String openChecked(const juce::File& ir, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    if (ir == juce::File() || !ir.existsAsFile())
        return "Reverb IR file not found.";
    if (!ir.hasFileExtension("wav;aif;aiff;flac"))
        return "Reverb IRs must be .wav, .aiff or .flac files.";
    if (checkAudioFileLayout(ir).isNotEmpty())
        return unreadable;
    try
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        reader.reset(formats.createReaderFor(ir));
    }
    catch (const std::bad_alloc&)
    {
        reader.reset();
        return unreadable;
    }
    if (reader == nullptr || reader->numChannels < 1)
        return unreadable;
    if (!irSampleRateSupported(reader->sampleRate))
        return "That IR's sample rate is outside 8 kHz to 384 kHz.";
    if (reader->lengthInSamples < 8)
        return "That IR is empty.";
    if (reader->lengthInSamples > juce::int64(reader->sampleRate * 20.0))
        return "That IR is longer than 20 seconds.";
    return {};
}
} // namespace

juce::String checkReverbIrFile(const juce::File& ir, bool& stereo)
{
    stereo = false;
    std::unique_ptr<juce::AudioFormatReader> reader;
    auto message = openChecked(ir, reader);
    if (message.isEmpty())
        stereo = reader->numChannels >= 2;
    return message;
}

juce::String readReverbIr(const juce::File& file, ReverbIr& ir)
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    auto message = openChecked(file, reader);
    if (message.isNotEmpty())
        return message;
    // The length is bounded by the 20 s check at a rate of at most 384 kHz.
    if (reader->lengthInSamples > juce::int64(std::numeric_limits<int>::max()))
        return "That IR is longer than 20 seconds.";
    const int channels = reader->numChannels >= 2 ? 2 : 1;
    const int length = static_cast<int>(reader->lengthInSamples);
    try
    {
        ir.samples.setSize(channels, length);
        if (!reader->read(&ir.samples, 0, length, 0, true, channels > 1))
            return unreadable;
    }
    catch (const std::bad_alloc&)
    {
        ir.samples.setSize(0, 0);
        return "Not enough memory to load that IR.";
    }
    ir.sampleRate = reader->sampleRate;
    ir.stereo = channels > 1;
    return {};
}

} // namespace virn
