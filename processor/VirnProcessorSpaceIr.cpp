// The DARUV EDO IR mode's files: checked here, handed to both reverb engines' convolutions.
#include "dsp/reverb/ReverbIrLoader.h"

#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace virn
{

juce::String checkReverbIrFile(const juce::File& ir, bool& stereo)
{
    stereo = false;
    if (ir == juce::File() || !ir.existsAsFile())
        return "Reverb IR file not found.";
    if (!ir.hasFileExtension("wav;aif;aiff;flac"))
        return "Reverb IRs must be .wav, .aiff or .flac files.";
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(ir));
    if (reader == nullptr)
        return "That file couldn't be read (damaged or unsupported format).";
    if (reader->lengthInSamples < 8)
        return "That IR is empty.";
    if (reader->lengthInSamples > juce::int64(reader->sampleRate * 20.0))
        return "That IR is longer than 20 seconds.";
    stereo = reader->numChannels >= 2;
    return {};
}

void VirnProcessor::loadSpaceIr(juce::String& error, const juce::File& ir)
{
    error = loadReverbIrInto(reverbEngine, ir);
    loadReverbIrInto(legacyReverbEngine, ir);
    if (error.isEmpty())
    {
        {
            const juce::ScopedLock lock(pathLock);
            spaceIrPath = ir.getFullPathName();
        }
        if (auto* algo = parameters.getParameter("slAlgo"))
            algo->setValueNotifyingHost(algo->convertTo0to1(float(choiceIndex(ReverbAlgo::ir))));
    }
    sendChangeMessage();
}

} // namespace virn
