#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

// What chain A's dual-rig stage asks of the processor pair: chain B's render and the two
// chains' latencies. Audio thread (chain A's), all of it.
class DualRigLink
{
public:
    virtual ~DualRigLink() = default;

    // Renders chain B in place on `io` (two channels; channel 0 in, both out). Returns false
    // when there is no chain B to run. `swapAllowed`: chain B may hand over captures now.
    virtual bool renderChainB(juce::AudioBuffer<float>& io, bool swapAllowed) noexcept = 0;

    // The latency in samples each chain adds on its own.
    virtual int chainLatency(bool chainB) const noexcept = 0;

    // The latency the host should hear of: the larger of the two while the rigs play together;
    // -1 once they no longer do, when chain A's own latency is heard of again.
    virtual void publishLatency(int samples) noexcept = 0;

    // Both chains' amp capture slots filter hiss alike while chain B is fed: the larger of the
    // two amps' own hiss-limiter cutoffs when both have one; otherwise (and without the feed)
    // every slot follows its own.
    virtual void shareHissCutoff(bool dualFeed) noexcept {}
};

} // namespace virn
