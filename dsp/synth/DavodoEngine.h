#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace virn::dsp
{

// One patch of the DAVODO guitar-following synth.
struct DavodoPatch
{
    juce::String name;
};

// One DAVODO voice.
// STILL A STAND-IN until the synth is built; it replaces this file.
struct DavodoVoice
{
    double sampleRate = 48000.0;
};

// The patch table, built once on first use (safe against a concurrent first use); its first
// record is "INIT". The stand-in table holds only that record.
const std::vector<DavodoPatch>& davodoPatches();

// The DAVODO synthesiser.
// STILL A PASS-THROUGH STAND-IN: oscillators, filters and the violin bank are still to be built.
class DavodoEngine
{
public:
    DavodoEngine() : patch(davodoPatches().front()) {}

    void prepare(double newSampleRate)
    {
        sampleRate = newSampleRate;
        for (auto& v : voices)
            v.sampleRate = newSampleRate;
    }

    DavodoPatch patch;
    DavodoVoice voices[4];
    double sampleRate = 48000.0;
};

} // namespace virn::dsp
