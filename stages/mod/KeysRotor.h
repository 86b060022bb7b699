#pragma once

#include "chain/ChainStage.h"
#include "params/ParamRef.h"
#include "stages/mod/RotorEngine.h"

namespace virn
{

// The rotary speaker of the KEYS path, on its two channels; the renderer owns its crossfade.
// Threads: construction and prepare on the message thread; process on the audio thread.
class KeysRotor : public ChainStage
{
public:
    explicit KeysRotor(const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override
    {
        rate = sampleRate;
        rotor.prepare(sampleRate);
    }
    void process(ChainBlock& block) override;
    // The rotors from rest and empty lines: sized for this rate at prepare, this only clears.
    void clear() override { rotor.prepare(rate); }

    dsp::RotorEngine rotor;

private:
    ParamRef rtFast, rtDrive, rtBal;
    double rate = 48000.0;
};

} // namespace virn
