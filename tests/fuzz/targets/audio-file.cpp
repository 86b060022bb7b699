// An audio file as the reverb's IR mode loads it (the structure check first, as every audio
// loader does): refused with a message, or finite samples at a supported rate, no more of them
// than the file's bytes hold.
#include "dsp/analysis/AudioFileCheck.h"
#include "dsp/reverb/ReverbIrLoader.h"
#include "fuzz/FuzzHarness.h"

const char* const virnFuzzName = "audio-file";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    const auto file = virn::fuzz::writeInput(data, size, "space" + virn::fuzz::audioExtensionFor(data, size));
    juce::ignoreUnused(virn::checkAudioFileLayout(file));
    virn::ReverbIr ir;
    const auto error = virn::readReverbIr(file, ir);
    if (error.isNotEmpty())
    {
        virn::fuzz::note("refused: " + error);
        return;
    }
    require(ir.samples.getNumSamples() > 0 && ir.samples.getNumChannels() > 0, "read an empty IR without a message");
    require(ir.sampleRate >= 8000.0 && ir.sampleRate <= 384000.0, "read at a rate of " + juce::String(ir.sampleRate));
    require(ir.samples.getNumSamples() <= virn::fuzz::framesTheBytesCanHold(data, size, ir.sampleRate, ir.sampleRate),
            "read " + juce::String(ir.samples.getNumSamples()) + " frames from a file of " + juce::String(size)
                + " bytes");
    virn::fuzz::requireFinite(ir.samples, "the reverb IR");
    virn::fuzz::note("read " + juce::String(ir.samples.getNumSamples()) + " samples");
}
