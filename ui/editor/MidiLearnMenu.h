#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "params/ParameterLookup.h"

#include <optional>

namespace virn
{
class VirnProcessor;
}

namespace virn::ui
{

// The control a right-click named for MIDI learn, looked up on chain A's processor (which holds
// the one controller map of both chains).
struct MidiLearnRequest
{
    juce::String pid;
    bool chainB = false;
    juce::String displayName; // "B: " for chain B, then the parameter's name cut to 40 characters
    ParameterTarget target;   // invalid: the control cannot be learned
    int assignedCc = -1;      // the first controller mapped to it, -1 none
};

enum MidiLearnItem
{
    midiLearnDismissed = 0,
    midiLearnLearn = 1,
    midiLearnClear = 2,
    midiLearnShowMap = 3,
    midiLearnReset = 4
};

// The request for a control's "pid" on the chosen chain; none when that chain or the ID is
// missing (no menu opens). Message thread.
std::optional<MidiLearnRequest> makeMidiLearnRequest(VirnProcessor& chainA, const juce::String& pid, bool chainB);

juce::PopupMenu buildMidiLearnMenu(const MidiLearnRequest& request);

// Carries out a menu result on chain A and returns the status line to show (empty: none).
juce::String applyMidiLearnResult(VirnProcessor& chainA, const MidiLearnRequest& request, int result);

// The text of the "VIRN MIDI MAP" box: two explanation lines, an empty line, then one line per
// controller mapped to a parameter that exists.
juce::String midiMapText(const VirnProcessor& chainA);

} // namespace virn::ui
