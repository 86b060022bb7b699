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

    void prepare(double sampleRate, int maxSubBlock) override { rotor.prepare(sampleRate); }
    void process(ChainBlock& block) override;

    dsp::RotorEngine rotor;

private:
    ParamRef rtFast, rtDrive, rtBal;
};

} // namespace virn
