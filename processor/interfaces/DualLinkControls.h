#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Where an edit carried over the dual link stands: a drag opens its gesture, moves the value and
// closes the gesture; a click or a MIDI value is a gesture of all three.
enum class LinkPhase
{
    gestureStart,
    valueChanged,
    gestureEnd
};

// The dual link as the interface reports to it: a linked control moved on one chain moves its
// twin on the other. Message thread.
class DualLinkControls
{
public:
    virtual ~DualLinkControls() = default;
    virtual void applyDualLink(const juce::String& paramId, LinkPhase phase, bool fromChainB) = 0;
};

} // namespace virn
