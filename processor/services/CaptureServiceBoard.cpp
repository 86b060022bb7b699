// The PRE FX board's capture pedals: what the board shows of a slot, the LITE marks, removal,
// the folder beside a capture and the board place of a capture just loaded.
#include "processor/services/CaptureService.h"

#include "processor/VirnProcessor.h"
#include "rig/PedalOrderEdit.h"
#include "storage/CaptureCatalog.h"

#include <algorithm>

namespace virn
{
namespace
{
constexpr int pedalSlotCount = 4;
// Slot 0 to 3 stands in the board's pedal order as code 7 to 10, so slot 2 is code 9.
constexpr int firstCaptureCode = 7, lastCaptureCode = 10;

// Gives one character per slot, which holds only while slot numbers stay below ten.
juce::juce_wchar liteDigit(int slot) { return juce::juce_wchar('0' + slot); }
} // namespace

bool CaptureService::hasPedalCapture(int slot) const
{
    return slot >= 0 && slot < pedalSlotCount && chain.pedalSlots[slot].hasCapture.load();
}

CaptureInfo CaptureService::pedalCaptureInfo(int slot) const
{
    CaptureInfo info;
    if (slot >= 0 && slot < pedalSlotCount)
        chain.pedalSlots[slot].copyCaptureInfo(info);
    return info;
}

bool CaptureService::isPedalCaptureLite(int slot) const
{
    if (slot < 0 || slot >= pedalSlotCount)
        return false;
    // Chain B with a chain A beside it reads chain A's marks, so the pair shares one string: "02"
    // marks slots 0 and 2.
    const auto& owner = chain.isChainB && chain.chainA != nullptr ? *chain.chainA : chain;
    return owner.parameters.state.getProperty("pcapLite").toString().containsChar(liteDigit(slot));
}

// Rebuilds the whole string in slot order instead of editing it, taking the other slots' marks as
// they stand: marking slot 1 over "02" gives "012", and marking it again changes nothing.
void CaptureService::setPedalCaptureLite(int slot, bool lite)
{
    if (slot < 0 || slot >= pedalSlotCount)
        return;
    auto& owner = chain.isChainB && chain.chainA != nullptr ? *chain.chainA : chain;
    juce::String marks;
    for (int s = 0; s < pedalSlotCount; ++s)
        if (s == slot ? lite : isPedalCaptureLite(s))
            marks += juce::String::charToString(liteDigit(s));
    auto& state = owner.parameters.state;
    // An unchanged string skips the parameter push below. An empty result counts as unchanged only
    // when the property is absent, so a stored empty string is still removed.
    if (state.getProperty("pcapLite").toString() == marks && (marks.isNotEmpty() || !state.hasProperty("pcapLite")))
        return;
    if (marks.isEmpty())
        state.removeProperty("pcapLite", nullptr);
    else
        state.setProperty("pcapLite", marks, nullptr);
    owner.applyParamsToDsp();
}

void CaptureService::removePedalCapture(int slot)
{
    if (slot < 0 || slot >= pedalSlotCount)
        return;
    clearPedalCapture(slot);
    // The mark is kept under the slot's number, so one left behind would apply to whatever the
    // slot holds next.
    if (isPedalCaptureLite(slot))
        setPedalCaptureLite(slot, false);
}

juce::String CaptureService::pedalCaptureTypeLabel(int slot) const
{
    if (slot < 0 || slot >= pedalSlotCount)
        return {};
    CaptureInfo info;
    chain.pedalSlots[slot].copyCaptureInfo(info);
    return captureTypeLabel(info.gearType);
}

bool CaptureService::pedalCapturePlaysLikeAnAmp(int slot) const
{
    // A slot out of range gives an empty label, which matches neither test.
    const auto label = pedalCaptureTypeLabel(slot);
    return label.contains("AMP") || label == "FULL RIG";
}

// Slot 1 is code 8: in an order ending 7, 8, 9, 10 it moves to position 0, but with a code such as
// 3 anywhere behind it the order stays as it is.
void CaptureService::movePedalCaptureToFront(int slot)
{
    if (slot < 0 || slot > 3)
        return;
    const auto order = chain.rigs().getPedalOrder();
    const int code = firstCaptureCode + slot;
    const auto it = std::find(order.begin(), order.end(), code);
    if (it == order.end())
        return;
    // Only from the trailing run of capture pedals, where a slot that was never used stands.
    for (auto after = it + 1; after != order.end(); ++after)
        if (*after < firstCaptureCode || *after > lastCaptureCode)
            return;
    chain.setPedalOrder(insertIntoPedalOrder(order, code, 0));
}

} // namespace virn
