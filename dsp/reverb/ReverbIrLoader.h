#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace virn
{

// Checks a reverb IR file: an existing WAV, AIFF or FLAC file the framework can read, of
// 8 samples up to 20 seconds at its own rate. Returns the message for the player, empty
// when the file is fine; stereo tells whether it has two or more channels.
juce::String checkReverbIrFile(const juce::File& ir, bool& stereo);

// A checked reverb IR read into memory (its first two channels), off the audio thread.
struct ReverbIr
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
    bool stereo = false;
};

// Message thread: checks and reads the file. Returns the message for the player, empty on
// success; running out of memory is a failed load.
juce::String readReverbIr(const juce::File& file, ReverbIr& ir);

// Hands a copy of a read IR to one reverb engine, which passes it to its convolution on the
// audio thread and sets its irReady flag. False when the copy could not be made.
template <typename Engine> bool postReverbIr(Engine& engine, const ReverbIr& ir)
{
    try
    {
        juce::AudioBuffer<float> copy(ir.samples);
        engine.postImpulseResponse(std::move(copy), ir.sampleRate, ir.stereo);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

} // namespace virn
