#pragma once

#include "engines/cab/CabSim.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace virn
{

class CabStage;
class PostCabVoicing;

// The message-thread side of the cabinets: turns the parameters and rig properties into
// cab types, mic models, auto-align switches and the cab stage's rig flags, and hands the
// processor's mic tone records to the cabinets. Called by the parameter push.
// The tone records of the four microphones, built by the processor from the parameters.
struct CabMicTones
{
    MicTone cabA[2];
    MicTone cabB[2];
    // Cab B's second microphone has been in use (its switch or its own IR): from then on its
    // model and tone are kept set and the cab's alignment follows its switch.
    bool cabBSecondMic = true;
};

class CabControl
{
public:
    CabControl(juce::AudioProcessorValueTreeState& parameters, CabSim& cabA, CabSim& cabB, CabStage& stage,
               PostCabVoicing& voicing);

    // Message thread, on every parameter push and rig change.
    void push(const CabMicTones& tones);

private:
    float plain(const juce::String& id, float fallback) const;

    juce::AudioProcessorValueTreeState& params;
    CabSim& cabA;
    CabSim& cabB;
    CabStage& stage;
    PostCabVoicing& voicing;
    bool autoAlignA = true, autoAlignB = true;
};

} // namespace virn
