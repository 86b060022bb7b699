#pragma once

namespace virn::dsp
{

// One voice family of the ORBIT chorus.
// STILL A PASS-THROUGH STAND-IN until the effects are built; they replace this file.
class ClassicChorus
{
public:
    void prepare(double newSampleRate) { sampleRate = newSampleRate; }

    double sampleRate = 48000.0;
};

} // namespace virn::dsp
