#pragma once

#include "chain/ChainHost.h"

namespace virn
{

class VirnProcessor;

// The processor's side of the chain renderer: capture hand-overs on its slots, the loaded
// state of its pedal captures, and the asynchronous update that logs chain events.
class ProcessorChainHost final : public ChainHost
{
public:
    explicit ProcessorChainHost(VirnProcessor& owner) : processor(owner) {}

    void adoptPendingCaptures(HandOver which) noexcept override;
    bool pedalCaptureLoaded(int slot) const noexcept override;
    void postSafetyReset() noexcept override;
    void postStuckFade() noexcept override;

private:
    VirnProcessor& processor;
};

} // namespace virn
