#pragma once

#include <juce_core/juce_core.h>

namespace virn::ui
{

// One sentence per pedal for players who do not know the effect: the PRE FX page's hover help,
// repeated by most footswitches. By pedal-order code (0..12) and by loop code (0..3); empty for
// any other code. Any thread.
juce::String pedalHelpText(int pedalCode);
juce::String postPedalHelpText(int postCode);

// The footswitch's tooltip of a pedal whose footswitch repeats its help.
juce::String footswitchHelp(const juce::String& help);

} // namespace virn::ui
