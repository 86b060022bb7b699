#pragma once

#include "processor/RigLevelMeasure.h"
#include "rig/PedalOrder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace virn
{

// What the interface asks of the rig road: rig trees in and out, the default rig, the board's
// order, the edited mark's key and chain A's loudness match. Message thread; a level
// measurement answers later on the message thread.
class RigControls
{
public:
    virtual ~RigControls() = default;

    // A rig tree from a user's file: logs the load, switches the loudness match on, applies.
    virtual void applyUserRig(juce::String& message, const juce::ValueTree& rig) = 0;
    // The problems an asynchronous load met, one per line (empty when none), on the message
    // thread after the install; never after the processor is gone.
    using RigLoadAnswer = std::function<void(const juce::String& problems)>;
    // The same with the rig's files prepared off the message thread: the settings apply before
    // it returns, the answer comes once the files are in (a tree that is no rig is answered
    // before it returns). A newer load drops this one, whose answer then never comes.
    virtual void applyUserRigAsync(const juce::ValueTree& rig, RigLoadAnswer answer) = 0;
    // Whether a rig load's files are still on their way, whoever asked for the load (a program
    // change as well as the interface): until they are in, the sound is not yet the rig's.
    virtual bool rigFilesPending() const noexcept = 0;
    // Applies a "VIRN_RIG" tree; message is always set: empty, or what was missing or failed.
    virtual void applyRigTree(juce::String& message, const juce::ValueTree& rig) = 0;
    virtual juce::ValueTree makeRigTree(const juce::String& name) const = 0;
    // The same for a tree that leaves the program (a saved, exported or shared rig): a rig or an
    // AMP page capture still loading is finished first, so that the tree holds what is being
    // loaded rather than its settings with the files of what played before it. It may hold the
    // message thread while that load finishes, a few seconds at most.
    virtual juce::ValueTree makeSettledRigTree(const juce::String& name) = 0;
    virtual bool loadDefaultRig() = 0; // false when none is set or it can not be read
    virtual PedalOrder getPedalOrder() const = 0;
    virtual PostOrder getPostOrder() const = 0;
    // Changes with every rig parameter and file, and with nothing else: the edited mark.
    virtual juce::String rigSnapshotKey() const = 0;
    virtual void setMatchDb(float gainDb) = 0;
    virtual void measureRigLevelAsync(const juce::ValueTree& rig, std::function<void(const RigLevel&)> done) = 0;
    // The same for the stale gain of a rig just loaded: it replaces the measurement of the rig
    // loaded before it, which is not answered (or answers unmeasured when it had begun).
    virtual void remeasureLoadedRigAsync(const juce::ValueTree& rig, std::function<void(const RigLevel&)> done)
    {
        measureRigLevelAsync(rig, std::move(done));
    }
};

} // namespace virn
