#pragma once

namespace virn::dsp
{

// The VIRIVU octave engine.
// STILL A PASS-THROUGH STAND-IN until the effects are built; they replace this file.
class OctaveEngine
{
public:
    void prepare(double newSampleRate)
    {
        sampleRate = newSampleRate;
        const int d = int(newSampleRate / 12000.0 + 0.5);
        decimation = d < 1 ? 1 : d;
    }

    double sampleRate = 48000.0;
    int decimation = 4;
};

} // namespace virn::dsp
