#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Checks a reverb IR file: an existing WAV, AIFF or FLAC file the framework can read, of
// 8 samples up to 20 seconds at its own rate. Returns the message for the player, empty
// when the file is fine; stereo tells whether it has two or more channels.
juce::String checkReverbIrFile(const juce::File& ir, bool& stereo);

// Check-and-load into one reverb engine's IR mode; sets the engine's irLoaded flag.
template <typename Engine> juce::String loadReverbIrInto(Engine& engine, const juce::File& ir)
{
    bool stereo = false;
    auto message = checkReverbIrFile(ir, stereo);
    if (message.isEmpty())
    {
        engine.loadImpulseResponse(ir, stereo);
        engine.irLoaded.store(true);
    }
    return message;
}

} // namespace virn
