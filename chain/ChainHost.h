#pragma once

namespace virn
{

// What the chain renderer asks of the processor that owns it, beyond parameters and
// stages: the capture slots' hand-overs and the message-thread notification. The default
// is a processor without capture slots. Audio thread.
class ChainHost
{
public:
    virtual ~ChainHost() = default;

    enum class HandOver
    {
        allSlots,     // KEYS fully on: amp capture, pedal captures, factory amps, then ROVAVURAD
        ampSlotsOnly, // KEYS pedal pass: factory amps, VIRIVU BX, the capture amp
    };
    // Performs the slots' pending hand-overs (each slot's own try-lock; never waits).
    virtual void adoptPendingCaptures(HandOver which) noexcept {}

    // Whether pedal capture slot 0..3 holds a loaded capture.
    virtual bool pedalCaptureLoaded(int slot) const noexcept { return false; }

    // Chain A: a non-finite safety reset happened (here or in chain B); the processor's
    // asynchronous update logs it on the message thread.
    virtual void postSafetyReset() noexcept {}

    // Chain A: the stuck guard released a fade that a capture swap held; log it likewise.
    virtual void postStuckFade() noexcept {}
};

} // namespace virn
