#include "dsp/reverb/ReverbIrLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace virn
{

namespace
{
juce::String openChecked(const juce::File& ir, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    if (ir == juce::File() || !ir.existsAsFile())
        return "Reverb IR file not found.";
    if (!ir.hasFileExtension("wav;aif;aiff;flac"))
        return "Reverb IRs must be .wav, .aiff or .flac files.";
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    reader.reset(formats.createReaderFor(ir));
    if (reader == nullptr)
        return "That file couldn't be read (damaged or unsupported format).";
    if (reader->lengthInSamples < 8)
        return "That IR is empty.";
    if (!(reader->sampleRate > 0.0) || reader->lengthInSamples > juce::int64(reader->sampleRate * 20.0))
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
    // The length is bounded by the 20 s check (a rate the reader reports, so at most a few
    // million samples per channel at any real rate); beyond int range it is refused.
    if (reader->lengthInSamples > juce::int64(std::numeric_limits<int>::max()) || reader->numChannels < 1)
        return "That IR is longer than 20 seconds.";
    const int channels = reader->numChannels >= 2 ? 2 : 1;
    const int length = static_cast<int>(reader->lengthInSamples);
    try
    {
        ir.samples.setSize(channels, length);
        if (!reader->read(&ir.samples, 0, length, 0, true, channels > 1))
            return "That file couldn't be read (damaged or unsupported format).";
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
