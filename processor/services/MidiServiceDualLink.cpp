// Edits carried between chain A and chain B while the dual link is on: pedal values are
// copied, amp knobs and the mixer levels move by the same amount, and the guard timer's
// pedal mirror keeps chain B's pedal board and pedal captures in step with chain A's.
#include "processor/VirnProcessor.h"
#include "rig/DualRigLink.h"

#include <cmath>

namespace virn
{
namespace
{

// Exact comparison with no tolerance. NaN on either side counts as different, so two NaNs still
// lead to a write.
bool differs(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

// Puts back the value it found rather than false, on every way out of the scope. The flag must
// outlive it.
struct ScopedFlag
{
    explicit ScopedFlag(bool& f) : flag(f), previous(f) { flag = true; }
    ~ScopedFlag() { flag = previous; }
    bool& flag;
    bool previous;
};

} // namespace

// Chain B answers with chain A's switch, so both chains always agree. Without a chain B the answer
// is false.
bool MidiService::isDualLinked() const
{
    const auto* a = chain.isChainB ? chain.chainA : &chain;
    if (a == nullptr || a->chainB == nullptr)
        return false;
    auto* link = a->parameters.getRawParameterValue("dualLink");
    return link != nullptr && link->load() > 0.5f;
}

// Chain B forwards to chain A's service, so one set of gesture fields and one busy flag serve
// edits from both sides.
void MidiService::applyDualLink(const juce::String& paramId, LinkPhase phase, bool fromChainB)
{
    if (chain.isChainB)
    {
        if (chain.chainA != nullptr)
            chain.chainA->midi().applyDualLink(paramId, phase, true);
        return;
    }
    if (linkBusy || chain.chainB == nullptr)
        return;
    // Writing the partner notifies listeners; a call that comes back here meanwhile returns at the
    // check above, so an edit does not echo between the chains.
    const ScopedFlag busy(linkBusy);

    auto& edited = fromChainB ? *chain.chainB : chain;
    auto& other = fromChainB ? chain : *chain.chainB;
    juce::RangedAudioParameter* source = nullptr;
    juce::RangedAudioParameter* partner = nullptr;

    if (!fromChainB && (paramId == "aLevel" || paramId == "bLevel"))
    {
        source = chain.parameters.getParameter(paramId);
        partner = chain.parameters.getParameter(paramId == "aLevel" ? "bLevel" : "aLevel");
    }
    else if (isAmpKnobParamId(paramId))
    {
        source = edited.parameters.getParameter(paramId);
        partner = other.parameters.getParameter(paramId);
    }
    else
    {
        // Absolute copy of pedal values, on value changes only.
        if (!isPedalParamId(paramId) || phase != LinkPhase::valueChanged || !isDualLinked())
            return;
        auto* from = edited.parameters.getParameter(paramId);
        auto* to = other.parameters.getParameter(paramId);
        if (from != nullptr && to != nullptr && differs(from->getValue(), to->getValue()))
        {
            to->beginChangeGesture();
            to->setValueNotifyingHost(from->getValue());
            to->endChangeGesture();
        }
        return;
    }
    if (source == nullptr || partner == nullptr)
        return;

    if (phase == LinkPhase::valueChanged)
    {
        // Moves count only for the pair the gesture opened with. While aLevel is dragged, a change
        // of bLevel names aLevel as partner and is dropped.
        if (!linkGestureActive || partner != linkTarget || source != linkSource || !isDualLinked())
            return;
        const auto& range = partner->getNormalisableRange();
        // Measured from the gesture's start in real units, not step by step, so clamping loses no
        // offset. With a range ending at 0, source start -6 and partner start -2, a move to -1
        // pins the partner at 0, and going back to -5 gives -1.
        const float moved = source->convertFrom0to1(source->getValue()) - linkSourceStart;
        const float target = juce::jlimit(range.start, range.end, linkTargetStart + moved);
        const float normalised = partner->convertTo0to1(target);
        if (std::abs(normalised - partner->getValue()) > 1.0e-7f)
            partner->setValueNotifyingHost(normalised);
        return;
    }
    // Does not ask whether the link is still on: switched off mid-drag, the partner's open gesture
    // must still be closed.
    if (phase == LinkPhase::gestureEnd)
    {
        if (linkGestureActive && partner == linkTarget)
        {
            partner->endChangeGesture();
            linkGestureActive = false;
            linkTarget = nullptr;
            linkSource = nullptr;
        }
        return;
    }

    // A gesture opens.
    if (linkGestureActive && linkTarget != nullptr)
        linkTarget->endChangeGesture();
    // The link is sampled here, so switching it on mid-drag moves nothing until the next gesture.
    linkGestureActive = isDualLinked();
    linkTarget = nullptr;
    if (linkGestureActive)
    {
        linkSourceStart = source->convertFrom0to1(source->getValue());
        linkTargetStart = partner->convertFrom0to1(partner->getValue());
        linkTarget = partner;
        linkSource = source;
        partner->beginChangeGesture();
    }
}

void MidiService::mirrorPedalsToChainB()
{
    auto* link = chain.parameters.getRawParameterValue("dualLink");
    if (chain.chainB == nullptr || link == nullptr || link->load() < 0.5f)
    {
        // Forces a full copy when the link comes back: even four empty paths give the key "||||",
        // which never equals the cleared one.
        pedalLinkSignature = 0;
        pedalCaptureKey.clear();
        return;
    }

    uint64_t h = 1469598103934665603ull;
    juce::Array<juce::RangedAudioParameter*> pedals;
    for (auto* p : chain.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            ranged != nullptr && isPedalParamId(ranged->paramID))
        {
            pedals.add(ranged);
            uint64_t idHash = 0;
            for (auto c : ranged->paramID)
                idHash = idHash * 101u + uint64_t(c);
            // Steps of a millionth: 0.5 and 0.5000004 both give 500000, so so small a move alone
            // starts no copy.
            const auto v = uint64_t(int64_t(double(ranged->getValue()) * 1000000.0));
            h = (idHash ^ v ^ h) * 1099511628211ull;
        }
    juce::String key;
    juce::String paths[4];
    {
        // Held only while the paths are copied; the captures load after it is released.
        const juce::ScopedLock lock(chain.pathLock);
        for (int i = 0; i < 4; ++i)
        {
            paths[i] = chain.captures().pedalCapturePath(i);
            key << paths[i] << "|";
        }
    }
    if (h == pedalLinkSignature && key == pedalCaptureKey)
        return;

    for (auto* p : pedals)
        if (auto* target = chain.chainB->parameters.getParameter(p->paramID);
            target != nullptr && differs(target->getValue(), p->getValue()))
            target->setValueNotifyingHost(p->getValue());

    // One changed path reloads or clears all four slots.
    if (key != pedalCaptureKey)
        for (int i = 0; i < 4; ++i)
        {
            if (paths[i].isEmpty())
                chain.chainB->captures().clearPedalCapture(i);
            else
            {
                chain.chainB->raiseChainFade();
                chain.chainB->captures().loadPedalCapture(i, juce::File(paths[i]));
            }
        }
    // Remembers chain A's state, not chain B's, so a change on chain B alone does not start a copy
    // here.
    pedalLinkSignature = h;
    pedalCaptureKey = key;
}

} // namespace virn
