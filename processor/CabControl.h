#pragma once

#include "engines/CabSim.h"
#include "engines/MicTone.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace virn
{

class CabStage;
class PostCabVoicing;

// The message-thread side of the cabinets: turns the parameters and rig properties into
// cab types, mic models, mic tones, auto-align switches and the cab stage's rig flags, and
// keeps the dual-cab statistics current. Called by the parameter push.
class CabControl
{
public:
    CabControl(juce::AudioProcessorValueTreeState& parameters, CabSim& cabA, CabSim& cabB, CabStage& stage,
               PostCabVoicing& voicing);

    // Message thread, on every parameter push and rig change.
    void push();

    // The tone of one mic of cab A (cabinet 0) or cab B (cabinet 1) from the parameters.
    MicTone micTone(int cabinet, int mic) const;

private:
    float plain(const juce::String& id, float fallback) const;
    int speakerCodeOfChoice(int choice) const noexcept;

    juce::AudioProcessorValueTreeState& params;
    CabSim& cabA;
    CabSim& cabB;
    CabStage& stage;
    PostCabVoicing& voicing;
    bool autoAlignA = true, autoAlignB = true;
    MicTone lastTones[4];
    bool haveLastTones = false;
    int lastIrRevision = -1;
};

} // namespace virn
