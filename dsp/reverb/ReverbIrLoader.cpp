#include "dsp/reverb/ReverbIrLoader.h"

#include "dsp/AudioFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <new>

namespace virn
{

namespace
{
constexpr const char* unreadable = "That file couldn't be read (damaged or unsupported format).";

juce::String checkReadableReverbIrFile(const juce::File& ir, bool& stereo)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(ir));
    if (reader == nullptr || reader->numChannels < 1)
        return unreadable;
    if (!irSampleRateSupported(reader->sampleRate))
        return "That IR's sample rate is outside 8 kHz to 384 kHz.";
    if (reader->lengthInSamples < 8)
        return "That IR is empty.";
    if (reader->lengthInSamples > juce::int64(reader->sampleRate * 20.0))
        return "That IR is longer than 20 seconds.";
    stereo = reader->numChannels >= 2;
    return {};
}
} // namespace

juce::String checkReverbIrFile(const juce::File& ir, bool& stereo)
{
    stereo = false;
    if (ir == juce::File() || !ir.existsAsFile())
        return "Reverb IR file not found.";
    if (!ir.hasFileExtension("wav;aif;aiff;flac"))
        return "Reverb IRs must be .wav, .aiff or .flac files.";
    // The framework's readers trust the lengths in a file's metadata (and the convolution reads
    // the file again with them): the structure is walked with bounds first.
    if (checkAudioFileLayout(ir).isNotEmpty())
        return unreadable;
    try
    {
        return checkReadableReverbIrFile(ir, stereo);
    }
    catch (const std::bad_alloc&)
    {
        return unreadable;
    }
}

} // namespace virn
