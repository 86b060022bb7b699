#pragma once

#include <atomic>

namespace virn
{

// Fades chain A's output to silence around model, IR and rig changes, lets the swaps
// happen in a silent sub-block, and fades back in over 50 ms. Runs at the very end of
// every sub-block of chain A; chain B has none of its own and is told when it may swap.
//
// A requested cycle: 15 ms raised-cosine fade-out, settle actions at silence, 30 ms hold
// (120 ms after an emergency reset), wait while swaps are pending, 50 ms fade-in.
// A swap noticed without a request: a 4 ms fade-out, fade-in as soon as nothing is pending.
// A swap that never completes releases the output after 1.5 s of silence (the stuck guard);
// after that the chain plays on with the model it has and the stuck swap is tried again only
// at the next requested cycle, so it cannot make the output drop out over and over.
class ChainFade
{
public:
    // What the controller asks of the chain for one call. Audio thread.
    class Hooks
    {
    public:
        virtual ~Hooks() = default;
        // A capture hand-over is pending on this chain (or on an audible chain B).
        virtual bool swapPending() noexcept = 0;
        // A requested fade-out reached silence: restart loudness measurements, on A and B.
        virtual void settleFadedOut() noexcept = 0;
        // Just before fading back in: restart the level followers that still hold a level.
        virtual void settleFadingIn() noexcept = 0;
    };

    // Any thread: ask for a fade-out / fade-in cycle.
    void request() noexcept { chainFadeRequest.store(true, std::memory_order_release); }
    bool requested() const noexcept { return chainFadeRequest.load(std::memory_order_acquire); }

    // Audio thread, before a request: the next cycle holds 120 ms and skips the settle actions.
    void selectLongFadeNext() noexcept { longFadeNext = true; }

    // Audio thread, once per sub-block of chain A, after the limiter: applies the fade to the
    // C work channels of n samples and publishes whether the next sub-block may swap.
    bool process(float* const* channels, int numChannels, int numSamples, double sampleRate, Hooks& hooks) noexcept;

    // Prepare: back to the start-up state (silent, a cycle requested).
    void reset() noexcept;

    float gain() const noexcept { return fadeGain; }

    // The controller's members as the processor names them (chainFadeRequest, the fade gain,
    // the fade-out flag), for its parameter freeze and its own resets. Audio thread, except
    // the request flag.
    std::atomic<bool>& requestFlag() noexcept { return chainFadeRequest; }
    float& gainValue() noexcept { return fadeGain; }
    bool& fadeOutFlag() noexcept { return fadeOutActive; }
    bool fadingOut() const noexcept { return fadeOutActive; }
    bool silentForSwaps() const noexcept { return chainASilent; }
    int stuckCount() const noexcept { return stuckFadeCount.load(std::memory_order_relaxed); }

    // Message thread: true once after the stuck guard fired (for the event log).
    bool takeStuckReport() noexcept { return stuckReport.exchange(false, std::memory_order_acq_rel); }

    // One-shot requests of the settle actions, consumed by the delay and reverb stages.
    bool delayResetRequest = false;
    bool reverbResetRequest = false;

private:
    std::atomic<bool> chainFadeRequest { true };
    float fadeGain = 0.0f;
    bool fadeOutActive = false;
    bool slowFadeOut = false;
    int holdSamples = 0;
    bool resettleWanted = false;
    bool settleAfterFade = false;
    bool fadeInForced = false;
    int silentSamples = 0;
    bool longFadeNext = false;
    bool chainASilent = true;
    bool ignoreStuckSwap = false; // the stuck guard fired for the swap that is still pending
    std::atomic<int> stuckFadeCount { 0 };
    std::atomic<bool> stuckReport { false };
};

} // namespace virn
