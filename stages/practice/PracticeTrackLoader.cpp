#include "stages/practice/PracticeTrackLoader.h"

#include "dsp/analysis/AudioFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace virn
{

std::shared_ptr<dsp::PlayerTrack> PracticeTrackLoader::load(const juce::File& file, double hostRate,
                                                            juce::String& error)
{
    error.clear();
    if (!file.existsAsFile())
    {
        error = "Track not found: " + file.getFileName();
        return nullptr;
    }
    if (const auto layout = checkAudioFileLayout(file); layout.isNotEmpty())
    {
        error = "Unreadable track: " + layout;
        return nullptr;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        error = "Unsupported track format: " + file.getFileName();
        return nullptr;
    }
    const double rate = reader->sampleRate;
    if (!irSampleRateSupported(rate) || reader->numChannels < 1)
    {
        error = "Unsupported track sample rate or channel count";
        return nullptr;
    }
    const juce::int64 length = reader->lengthInSamples;
    if (length <= 0 || double(length) > maxSeconds * rate)
    {
        error = length <= 0 ? juce::String("The track is empty") : juce::String("The track is longer than 30 minutes");
        return nullptr;
    }
    try
    {
        const int channels = int(std::min<unsigned int>(2u, reader->numChannels));
        juce::AudioBuffer<float> audio(channels, int(length));
        if (!reader->read(&audio, 0, int(length), 0, true, channels > 1))
        {
            error = "The track could not be read";
            return nullptr;
        }
        auto track = dsp::resampleTrack(audio, rate, hostRate, file.getFileNameWithoutExtension(), maxSeconds);
        if (track == nullptr)
            error = "The track could not be converted to the device rate";
        return track;
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory for the track";
        return nullptr;
    }
}

} // namespace virn
