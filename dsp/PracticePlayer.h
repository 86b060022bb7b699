#pragma once

#include "dsp/PhaseVocoder.h"

namespace virn::dsp
{

// The song player of the practice page with its two speed-change vocoders.
// STILL A PASS-THROUGH STAND-IN until the practice player is built; it replaces this file.
class PracticePlayer
{
public:
    void prepare(double newSampleRate)
    {
        sampleRate = newSampleRate;
        vocoders[0].prepare();
        vocoders[1].prepare();
    }

    double sampleRate = 48000.0;
    PhaseVocoder vocoders[2];
};

} // namespace virn::dsp
