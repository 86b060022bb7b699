// The PRE FX board's services on the processor: capture-pedal LITE marks, removal, the folder
// beside a capture, and the live readings the board paints. Message thread unless said otherwise.
#include "processor/VirnProcessor.h"

#include "storage/CaptureCatalog.h"

namespace virn
{
namespace
{
constexpr int pedalSlotCount = 4;

juce::juce_wchar liteDigit(int slot) { return juce::juce_wchar('0' + slot); }
} // namespace

bool VirnProcessor::isPedalCaptureLite(int slot) const
{
    if (slot < 0 || slot >= pedalSlotCount)
        return false;
    const auto& owner = isChainB && chainA != nullptr ? *chainA : *this;
    return owner.parameters.state.getProperty("pcapLite").toString().containsChar(liteDigit(slot));
}

void VirnProcessor::setPedalCaptureLite(int slot, bool lite)
{
    if (slot < 0 || slot >= pedalSlotCount)
        return;
    auto& owner = isChainB && chainA != nullptr ? *chainA : *this;
    juce::String marks;
    for (int s = 0; s < pedalSlotCount; ++s)
        if (s == slot ? lite : isPedalCaptureLite(s))
            marks += juce::String::charToString(liteDigit(s));
    auto& state = owner.parameters.state;
    if (state.getProperty("pcapLite").toString() == marks && (marks.isNotEmpty() || !state.hasProperty("pcapLite")))
        return;
    if (marks.isEmpty())
        state.removeProperty("pcapLite", nullptr);
    else
        state.setProperty("pcapLite", marks, nullptr);
    owner.applyParamsToDsp();
}

void VirnProcessor::removePedalCapture(int slot)
{
    if (slot < 0 || slot >= pedalSlotCount)
        return;
    clearPedalCapture(slot);
    if (isPedalCaptureLite(slot))
        setPedalCaptureLite(slot, false);
}

juce::String VirnProcessor::pedalCaptureTypeLabel(int slot) const
{
    if (slot < 0 || slot >= pedalSlotCount)
        return {};
    CaptureInfo info;
    pedalSlots[slot].copyCaptureInfo(info);
    return captureTypeLabel(info.gearType);
}

bool VirnProcessor::pedalCapturePlaysLikeAnAmp(int slot) const
{
    const auto label = pedalCaptureTypeLabel(slot);
    return label.contains("AMP") || label == "FULL RIG";
}

BoardReadings VirnProcessor::boardReadings() const
{
    BoardReadings readings;
    if (modulation != nullptr)
    {
        readings.cepheidLamp = modulation->vibe.display();
        readings.crescentSweep = modulation->phaser.display();
        readings.redshiftEngaged = modulation->redshift.engaged.load(std::memory_order_relaxed);
    }
    return readings;
}

} // namespace virn
