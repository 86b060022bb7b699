#pragma once

#include "rig/PedalOrder.h"

#include <juce_core/juce_core.h>

#include <array>

namespace virn::ui
{

// What the line at the foot of the PRE FX page reads: the switches that move pedals between
// the front of the amp, the effects loop and after the cab, the stored orders, and which capture
// slots play.
struct SignalPathInputs
{
    bool bass = false, keys = false, ampOn = true, fxLoop = false, davodoOn = false, davodoPre = false;
    PedalOrder pedalOrder = defaultPedalOrder();
    PostOrder postOrder = defaultPostOrder();
    std::array<bool, 4> slotLoaded {};
};

// The chain in play order as one line ("SIGNAL: HORIZON > ... > AMP > CAB > MAGNETAR ..."), so
// a player can read where each pedal sits after a reorder. Pure function, any thread.
juce::String signalPathText(const SignalPathInputs& in);

// The display name of a pedal code (0..12), empty for any other.
juce::String pedalDisplayName(int code);

} // namespace virn::ui
