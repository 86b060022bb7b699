#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace virn::ui
{

// The two compare slots the processor keeps (stored rig and rig identity each, and the live one).
struct AbSlots
{
    std::array<juce::ValueTree, 2>& rig;
    std::array<juce::ValueTree, 2>& rigId;
    int& live;
};

// What a flip needs of the processor and the rig bar; the rig bar's three may do nothing when
// there is none (hasRigBar false).
class AbHost
{
public:
    virtual ~AbHost() = default;
    virtual juce::ValueTree makeRigTree() = 0;                         // the live rig, named "A/B"
    virtual juce::String applyRigTree(const juce::ValueTree& rig) = 0; // its message
    virtual bool hasRigBar() const = 0;
    virtual juce::ValueTree writeRigIdentity() = 0;
    virtual void readRigIdentity(const juce::ValueTree& id) = 0;
    virtual void refreshRigBar() = 0;
};

// The A or B button (slot 0 or 1); shift copies the other slot into it. Returns the status
// text to show, empty when the click changed nothing. Message thread.
juce::String abButtonClicked(AbSlots slots, AbHost& host, int slot, bool shift);

} // namespace virn::ui
