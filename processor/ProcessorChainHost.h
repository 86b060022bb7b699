#pragma once

#include "chain/ChainHost.h"
#include "stages/dual/DualRigLink.h"

namespace virn
{

class VirnProcessor;

// The processor's side of the chain renderer: capture hand-overs on its slots, the loaded
// state of its pedal captures, and the asynchronous update that logs chain events; on chain
// A also the dual rig's link to chain B.
class ProcessorChainHost final : public ChainHost, public DualRigLink
{
public:
    explicit ProcessorChainHost(VirnProcessor& owner) : processor(owner) {}

    void adoptPendingCaptures(HandOver which) noexcept override;
    bool pedalCaptureLoaded(int slot) const noexcept override;
    void postSafetyReset() noexcept override;
    void postStuckFade() noexcept override;

    bool renderChainB(juce::AudioBuffer<float>& io, bool swapAllowed) noexcept override;
    int chainLatency(bool chainB) const noexcept override;
    void publishLatency(int samples) noexcept override;
    void shareHissCutoff(bool dualFeed) noexcept override;

private:
    VirnProcessor& processor;
    juce::MidiBuffer noMidi; // chain B's MIDI: always empty
};

} // namespace virn
