#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace virn
{
class VirnProcessor;
}

namespace virn::ui
{

// What the undo history needs of the chain pair; small enough for a test to fake.
class UndoTarget
{
public:
    virtual ~UndoTarget() = default;
    // The parameters of chain A or chain B in the processor's order (empty: no chain B).
    virtual juce::Array<juce::AudioProcessorParameter*> chainParameters(bool chainB) = 0;
    // A "VIRN_RIG" tree of the live rig with an empty name, and applying one (message dropped).
    virtual juce::ValueTree makeRigTree() = 0;
    virtual void applyRigTree(const juce::ValueTree& rig) = 0;
    // Only the tempo of a rig tree ("bpm" of chain A and of chain B), without touching anything else.
    virtual void applyTempo(const juce::ValueTree& rig) { juce::ignoreUnused(rig); }
    // A rig load plays its settings at once and its captures and IRs only when the loader has
    // prepared them: whether such files are still to come, and bringing them in now.
    virtual bool rigFilesPending() { return false; }
    virtual void settleRigFiles() {}
};

// The undo and redo history of both chains. Chain A's processor keeps it so that it outlives
// the editor. It polls every 100 ms: a change that follows a touch in the editor (mouse,
// wheel, key) becomes a step, a drag one step committed 350 ms after the release; any other
// change (automation, MIDI, program changes) is adopted silently. Message thread, every member.
class UndoHistory : private juce::Timer
{
public:
    static constexpr double commitAfterReleaseMs = 350.0;
    static constexpr double touchCountsForMs = 1500.0;
    static constexpr int fullCompareEveryTicks = 10;
    static constexpr int maxSteps = 200;

    explicit UndoHistory(VirnProcessor& chainA);
    explicit UndoHistory(std::unique_ptr<UndoTarget> target);
    ~UndoHistory() override;

    struct Snapshot
    {
        std::vector<float> valuesA, valuesB;
        juce::ValueTree rigTree;
        juce::String rigText; // the rig without its parameter values
        juce::ValueTree rigId;
        bool sameStateAs(const Snapshot& other) const;
    };

    // The editor attaches (timer on, hooks set) and detaches (timer off, pending touch committed).
    void attach();
    void detach();

    // Touches reported by the editor.
    void mouseDown();
    void mouseUp();
    void wheelOrKey();

    Snapshot capture();
    void tick(); // one timer tick (the tests call it on their own clock)
    void commitPending();
    void pushStep(Snapshot before, Snapshot after);
    void restore(const Snapshot& s);
    bool undo();
    bool redo();
    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }
    int undoableSteps() const { return undoManager.getUndoDescriptions().size(); }
    bool isGestureActive() const { return gestureActive; }
    // Every rig identity record the history holds (each step's before and after, and the state
    // adopted last), for a change that must reach them all, such as a rig given a new name.
    void forEachRigIdentity(const std::function<void(juce::ValueTree&)>& visit);

    // Installed by the top bar while an editor is attached.
    std::function<juce::ValueTree()> writeRigIdentity;
    std::function<void(const juce::ValueTree&)> readRigIdentity;
    std::function<void()> onChanged;
    // The clock and the mouse-button state; tests replace them.
    std::function<double()> nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    std::function<bool()> anyMouseButtonDown = [] {
        return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    };

private:
    class Step;
    void timerCallback() override { tick(); }
    void collect(bool chainB, std::vector<float>& out);

    std::unique_ptr<UndoTarget> target;
    // The steps the manager holds, each listed while it lives; declared first, so that it outlives
    // the manager that destroys them.
    std::set<Step*> liveSteps;
    juce::UndoManager undoManager { 1, maxSteps };
    Snapshot current;
    bool gestureActive = false, mouseHeld = false, restoring = false;
    double lastTouchMs = 0.0;
    int quietTicks = 0;
};

// The rig tree as text without the parameter values and the tempo of either chain; empty for an
// invalid tree. In a host the tempo follows the play head every block, so it is no edit of the
// player's and must neither make a step nor make an undo reload every file.
juce::String rigTreeText(juce::ValueTree tree);
// Sets each rig parameter whose value differs (by bit pattern) inside a host gesture; stops at
// the end of `values`; a NaN value is never written.
void applyParamValues(const juce::Array<juce::AudioProcessorParameter*>& params, const std::vector<float>& values);

} // namespace virn::ui
