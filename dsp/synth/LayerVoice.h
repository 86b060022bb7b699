#pragma once

#include "dsp/synth/DavodoEnvelope.h"
#include "dsp/synth/LadderFilter.h"
#include "dsp/synth/OscUnit.h"
#include "dsp/synth/StateVariableFilter.h"

namespace virn::dsp
{

// One layer of a voice in a layered patch: its oscillator, a ladder per channel, its two
// envelopes, its pitched-noise band-pass and its placement. Plain record, audio thread.
struct LayerVoice
{
    OscUnit osc;
    LadderFilter filterL;
    LadderFilter filterR;
    DavodoEnvelope ampEnv;
    DavodoEnvelope filterEnv;
    StateVariableFilter noiseFilter;
    float panLeft = 1.0f;
    float panRight = 1.0f;
    float level = 1.0f;
    float age = 0.0f;
    float pitch = 0.0f;
    float keyGain = 1.0f;
};

} // namespace virn::dsp
