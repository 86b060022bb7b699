#pragma once

namespace virn::dsp
{

// The rotary-speaker engine (KEYS rotor and SPINAR GUITAR rotor).
// STILL A PASS-THROUGH STAND-IN until the effects are built; they replace this file.
class RotorEngine
{
public:
    void prepare(double newSampleRate) { sampleRate = newSampleRate; }

    double sampleRate = 48000.0;
};

} // namespace virn::dsp
