/*
 * Runs the A/B compare: a click stores what is playing in the live slot and brings up the other
 * one, a shift-click copies one slot over the other. AbSlots holds references, so what is written
 * here outlives the call. Rig identities are touched only when the host has a rig bar.
 */
#include "ui/editor/AbCompare.h"

namespace virn::ui
{

namespace
{
juce::String flip(AbSlots s, AbHost& host, int t)
{
    const int o = 1 - t;
    if (s.live == t)
        return {};
    // Must be read before the copy below fills an empty target.
    const bool hadTarget = s.rig[size_t(t)].isValid();
    if (host.hasRigBar())
        s.rigId[size_t(s.live)] = host.writeRigIdentity();
    s.rig[size_t(s.live)] = host.makeRigTree();
    const int old = s.live;
    s.live = t;
    juce::String message;
    if (hadTarget)
        message = host.applyRigTree(s.rig[size_t(t)]);
    else
        s.rig[size_t(t)] = s.rig[size_t(old)].createCopy(); // B starts as a copy of A: no change
    if (host.hasRigBar())
    {
        // A slot stored while there was no rig bar has no valid identity, so the bar keeps its
        // own.
        if (!hadTarget)
            s.rigId[size_t(t)] = s.rigId[size_t(o)].createCopy();
        else if (s.rigId[size_t(t)].isValid())
            host.readRigIdentity(s.rigId[size_t(t)]);
        host.refreshRigBar();
    }
    if (message.isNotEmpty())
        return message;
    if (!hadTarget)
        return t == 1 ? "B is a copy of A: change it, then flip A / B to compare" : "A is a copy of B";
    return juce::String("Now playing ") + (t == 1 ? "B" : "A");
}

juce::String copyInto(AbSlots s, AbHost& host, int t)
{
    const int o = 1 - t;
    // With A live, a shift-click on B takes a fresh tree of A; nothing is applied, as B is not
    // playing.
    if (s.live == o)
    {
        if (host.hasRigBar())
            s.rigId[size_t(t)] = host.writeRigIdentity();
        s.rig[size_t(o)] = host.makeRigTree();
    }
    else
    {
        // A source that was never filled leaves everything as it was.
        if (!s.rig[size_t(o)].isValid())
            return {};
        if (host.hasRigBar())
            s.rigId[size_t(t)] = s.rigId[size_t(o)].createCopy();
    }
    if (s.rig[size_t(o)].isValid())
    {
        s.rig[size_t(t)] = s.rig[size_t(o)].createCopy();
        if (s.live == t)
            host.applyRigTree(s.rig[size_t(t)]);
    }
    if (host.hasRigBar() && s.live == t && s.rigId[size_t(t)].isValid())
        host.readRigIdentity(s.rigId[size_t(t)]);
    return t == 1 ? "A copied into B" : "B copied into A";
}
} // namespace

juce::String abButtonClicked(AbSlots slots, AbHost& host, int slot, bool shift)
{
    const int t = juce::jlimit(0, 1, slot);
    return shift ? copyInto(slots, host, t) : flip(slots, host, t);
}

} // namespace virn::ui
