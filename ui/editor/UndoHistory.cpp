#include "ui/editor/UndoHistory.h"

#include "params/RigParameterScope.h"
#include "processor/VirnProcessor.h"

#include <cstring>

namespace virn::ui
{

namespace
{
// Compared by bit pattern, so a NaN value equals itself and cannot make every tick a change.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

bool sameValues(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i]))
            return false;
    return true;
}

const juce::String* rigParameterId(juce::AudioProcessorParameter* p)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
        if (!isNonRigParameter(withId->paramID))
            return &withId->paramID;
    return nullptr;
}

class ProcessorUndoTarget : public UndoTarget
{
public:
    explicit ProcessorUndoTarget(VirnProcessor& p) : processor(p) {}
    juce::Array<juce::AudioProcessorParameter*> chainParameters(bool chainB) override
    {
        if (!chainB)
            return processor.getParameters();
        if (auto* b = processor.getChainB())
            return b->getParameters();
        return {};
    }
    juce::ValueTree makeRigTree() override { return processor.rigs().makeRigTree({}); }
    void applyRigTree(const juce::ValueTree& rig) override
    {
        juce::String message;
        processor.rigs().applyRigTree(message, rig);
    }
    void applyTempo(const juce::ValueTree& rig) override
    {
        processor.rigs().applyRigTempo(rig);
        if (auto* b = processor.getChainB())
            b->rigs().applyRigTempo(rig.getChildWithName("CHAIN_B").getChild(0));
    }
    bool rigFilesPending() override { return processor.rigs().rigFilesPending(); }
    void settleRigFiles() override { processor.rigs().finishPendingRigFiles(RigService::pendingLoadWaitMs); }
    VirnProcessor& processor;
};
} // namespace

class UndoHistory::Step : public juce::UndoableAction
{
public:
    Step(UndoHistory& o, Snapshot b, Snapshot a) : owner(o), before(std::move(b)), after(std::move(a))
    {
        owner.liveSteps.insert(this);
    }
    ~Step() override { owner.liveSteps.erase(this); }
    void visitRigIdentities(const std::function<void(juce::ValueTree&)>& visit)
    {
        visit(before.rigId);
        visit(after.rigId);
    }
    bool perform() override
    {
        // The processor already is in the after state when the step is made.
        if (skipFirstPerform)
            skipFirstPerform = false;
        else
            owner.restore(after);
        return true;
    }
    bool undo() override
    {
        owner.restore(before);
        return true;
    }
    int getSizeInUnits() override { return 1; }

private:
    UndoHistory& owner;
    Snapshot before, after;
    bool skipFirstPerform = true;
};

bool UndoHistory::Snapshot::sameStateAs(const Snapshot& other) const
{
    return sameValues(valuesA, other.valuesA) && sameValues(valuesB, other.valuesB) && rigText == other.rigText;
}

juce::String rigTreeText(juce::ValueTree tree)
{
    if (!tree.isValid())
        return {};
    tree.removeChild(tree.getChildWithName("PARAMS"), nullptr);
    tree.removeProperty("bpm", nullptr);
    auto chainB = tree.getChildWithName("CHAIN_B");
    if (chainB.isValid() && chainB.getNumChildren() > 0)
    {
        auto rigB = chainB.getChild(0);
        rigB.removeChild(rigB.getChildWithName("PARAMS"), nullptr);
        rigB.removeProperty("bpm", nullptr);
    }
    return tree.toXmlString();
}

void applyParamValues(const juce::Array<juce::AudioProcessorParameter*>& params, const std::vector<float>& values)
{
    size_t i = 0;
    for (auto* p : params)
    {
        if (rigParameterId(p) == nullptr)
            continue;
        if (i >= values.size())
            return;
        const float v = values[i++];
        if (std::isnan(v) || sameBits(v, p->getValue()))
            continue;
        p->beginChangeGesture();
        p->setValueNotifyingHost(v);
        p->endChangeGesture();
    }
}

UndoHistory::UndoHistory(VirnProcessor& chainA) : UndoHistory(std::make_unique<ProcessorUndoTarget>(chainA)) {}

UndoHistory::UndoHistory(std::unique_ptr<UndoTarget> t) : target(std::move(t)) {}

UndoHistory::~UndoHistory() { stopTimer(); }

void UndoHistory::forEachRigIdentity(const std::function<void(juce::ValueTree&)>& visit)
{
    visit(current.rigId);
    for (auto* step : liveSteps)
        step->visitRigIdentities(visit);
}

void UndoHistory::attach()
{
    current = capture();
    gestureActive = false;
    startTimer(100);
    if (onChanged)
        onChanged();
}

void UndoHistory::detach()
{
    stopTimer();
    // A rig whose files are still on their way is no state to keep; the next attachment takes the
    // rig as it then plays. Its files are not waited for here: their answer talks to the editor
    // that is closing.
    if (target->rigFilesPending())
        gestureActive = false;
    else
        commitPending();
    writeRigIdentity = nullptr;
    readRigIdentity = nullptr;
    onChanged = nullptr;
}

void UndoHistory::mouseDown()
{
    gestureActive = mouseHeld = true;
    lastTouchMs = nowMs();
}

void UndoHistory::mouseUp()
{
    mouseHeld = false;
    lastTouchMs = nowMs();
}

void UndoHistory::wheelOrKey()
{
    gestureActive = true;
    lastTouchMs = nowMs();
}

void UndoHistory::collect(bool chainB, std::vector<float>& out)
{
    out.clear();
    for (auto* p : target->chainParameters(chainB))
        if (rigParameterId(p) != nullptr)
            out.push_back(p->getValue());
}

UndoHistory::Snapshot UndoHistory::capture()
{
    Snapshot s;
    collect(false, s.valuesA);
    collect(true, s.valuesB);
    s.rigTree = target->makeRigTree();
    s.rigText = rigTreeText(s.rigTree.createCopy());
    if (writeRigIdentity)
        s.rigId = writeRigIdentity();
    return s;
}

void UndoHistory::tick()
{
    // A rig whose files are still on their way is half loaded: a step taken now would hold its
    // settings over the previous rig's captures, and the files' arrival would make a second step
    // (or, later, be adopted without one, so that a redo brought the half rig back).
    if (restoring || target->rigFilesPending())
        return;
    const double now = nowMs();
    if (gestureActive)
    {
        if (!mouseHeld && !anyMouseButtonDown() && now - lastTouchMs >= commitAfterReleaseMs)
            commitPending();
        return;
    }
    std::vector<float> a, b;
    collect(false, a);
    collect(true, b);
    if (sameValues(a, current.valuesA) && sameValues(b, current.valuesB))
    {
        // Standing values: the full comparison (files, rig-level keys) runs every tenth tick.
        if (quietTicks++ < fullCompareEveryTicks - 1)
            return;
    }
    quietTicks = 0;
    auto snap = capture();
    if (snap.sameStateAs(current))
        return;
    if (now - lastTouchMs < touchCountsForMs)
    {
        pushStep(current, snap);
        current = std::move(snap);
        if (onChanged)
            onChanged();
        return;
    }
    current = std::move(snap);
}

void UndoHistory::commitPending()
{
    auto snap = capture();
    if (gestureActive && !snap.sameStateAs(current))
        pushStep(current, snap);
    current = std::move(snap);
    gestureActive = false;
    if (onChanged)
        onChanged();
}

void UndoHistory::pushStep(Snapshot before, Snapshot after)
{
    undoManager.beginNewTransaction();
    undoManager.perform(new Step(*this, std::move(before), std::move(after)));
}

void UndoHistory::restore(const Snapshot& s)
{
    restoring = true;
    if (rigTreeText(target->makeRigTree()) != s.rigText)
        target->applyRigTree(s.rigTree);
    else
        target->applyTempo(s.rigTree); // the one part of the rig its text leaves out
    applyParamValues(target->chainParameters(false), s.valuesA);
    const auto paramsB = target->chainParameters(true);
    if (!paramsB.isEmpty())
        applyParamValues(paramsB, s.valuesB);
    if (readRigIdentity && s.rigId.isValid())
        readRigIdentity(s.rigId);
    current = capture();
    // An undo pressed while a knob is still held leaves the drag going: the rest of it is one
    // step made after the release, not a step on every tick while the knob keeps moving.
    gestureActive = mouseHeld;
    restoring = false;
    if (onChanged)
        onChanged();
}

bool UndoHistory::undo()
{
    // An undo pressed while a rig's files are on their way takes back the whole rig load.
    target->settleRigFiles();
    commitPending();
    return undoManager.undo();
}

bool UndoHistory::redo()
{
    target->settleRigFiles();
    commitPending();
    return undoManager.redo();
}

} // namespace virn::ui
