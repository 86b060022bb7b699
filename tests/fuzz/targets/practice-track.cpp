// A practice track as the practice page's loader reads it: refused with a message, or finite
// samples no longer than the loader's limit at the host rate, nor than the file's bytes hold.
#include "fuzz/FuzzHarness.h"
#include "stages/practice/PracticeTrackLoader.h"

const char* const virnFuzzName = "practice-track";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    const auto file = virn::fuzz::writeInput(data, size, "track" + virn::fuzz::audioExtensionFor(data, size));
    juce::String error;
    const auto track = virn::PracticeTrackLoader::load(file, 48000.0, error);
    if (track == nullptr)
    {
        require(error.isNotEmpty(), "refused without a message");
        virn::fuzz::note("refused: " + error);
        return;
    }
    require(error.isEmpty(), "loaded with an error: " + error);
    const auto& audio = track->audio;
    require(audio.getNumSamples() > 0, "loaded an empty track");
    require(audio.getNumSamples() <= int(virn::PracticeTrackLoader::maxSeconds * 48000.0) + 1024,
            "loaded a track longer than the limit");
    // The lowest rate a track may have makes the most frames of a byte.
    require(audio.getNumSamples() <= virn::fuzz::framesTheBytesCanHold(data, size, 8000.0, 48000.0),
            "loaded " + juce::String(audio.getNumSamples()) + " frames from a file of " + juce::String(size)
                + " bytes");
    virn::fuzz::requireFinite(audio, "the track");
    virn::fuzz::note("loaded " + juce::String(audio.getNumSamples()) + " samples");
}
