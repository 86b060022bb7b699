/*
 * Multiplies the channels by a gain that is ramped sample by sample, in a small state machine
 * whose progress carries over from call to call. A request is just an atomic flag that process()
 * takes with an exchange, so several requests before one call merge into one cycle. Settle work
 * goes out through the hooks and the two reset flags.
 */
#include "chain/ChainFade.h"

#include <algorithm>
#include <cmath>

namespace virn
{

// Leaves the stuck count and the unread stuck report alone, so both survive a reset.
void ChainFade::reset() noexcept
{
    chainFadeRequest.store(true, std::memory_order_release);
    fadeGain = 0.0f;
    fadeOutActive = slowFadeOut = false;
    holdSamples = 0;
    resettleWanted = settleAfterFade = fadeInForced = false;
    silentSamples = 0;
    longFadeNext = false;
    delayResetRequest = reverbResetRequest = false;
    chainASilent = true;
    ignoreStuckSwap = false;
}

// audio thread
bool ChainFade::process(float* const* channels, int numChannels, int n, double rate, Hooks& hooks) noexcept
{
    if (chainFadeRequest.exchange(false, std::memory_order_acq_rel))
    {
        // When the output is already silent, no new hold or settle is armed: the fade-out below
        // ends on its first sample.
        if (fadeGain > 0.0f)
        {
            holdSamples = static_cast<int>((longFadeNext ? 0.12 : 0.03) * rate);
            slowFadeOut = true;
            resettleWanted = !longFadeNext;
        }
        longFadeNext = false;
        fadeOutActive = true;
    }

    bool stuckFired = false;
    bool pending = hooks.swapPending();
    if (!pending)
        ignoreStuckSwap = false; // the stuck swap completed or was withdrawn
    else if (ignoreStuckSwap)
        pending = false; // played on after the stuck guard: no new dropout for it

    // A forced fade-in must reach full gain before a pending swap may start another dropout.
    if (pending && !fadeOutActive && fadeGain > 0.0f && !fadeInForced)
        fadeOutActive = true;

    if (fadeGain < 1.0f || fadeOutActive)
    {
        // Steps are per sample: at 48 kHz the fade-in takes 2400 samples, a fade-out 720 or 192.
        const float inStep = static_cast<float>(1.0 / (0.05 * rate));
        const float outStep = static_cast<float>(1.0 / ((slowFadeOut ? 0.015 : 0.004) * rate));
        const int stuckLimit = static_cast<int>(1.5 * rate);
        bool noMoreFadeIn = false;

        for (int i = 0; i < n; ++i)
        {
            // Counts across calls and includes the hold; any audible sample restarts it.
            silentSamples = fadeGain <= 0.0f ? silentSamples + 1 : 0;

            if (silentSamples > stuckLimit)
            {
                fadeOutActive = slowFadeOut = false;
                holdSamples = 0;
                fadeInForced = true;
                silentSamples = 0;
                stuckFadeCount.fetch_add(1, std::memory_order_relaxed);
                stuckReport.store(true, std::memory_order_release);
                stuckFired = true;
                if (pending)
                {
                    ignoreStuckSwap = true;
                    pending = false;
                }
            }

            if (fadeOutActive)
            {
                fadeGain = std::max(0.0f, fadeGain - outStep);
                if (fadeGain <= 0.0f)
                {
                    fadeOutActive = slowFadeOut = false;
                    if (resettleWanted)
                    {
                        delayResetRequest = reverbResetRequest = true;
                        hooks.settleFadedOut();
                        settleAfterFade = true;
                        resettleWanted = false;
                    }
                }
            }
            else if (holdSamples > 0 && fadeGain <= 0.0f)
            {
                --holdSamples;
            }
            else if (!pending || fadeInForced)
            {
                if (settleAfterFade && fadeGain <= 0.0f)
                {
                    settleAfterFade = false;
                    delayResetRequest = reverbResetRequest = true;
                    hooks.settleFadingIn();
                    // Keeps the gain at zero for the rest of this call, so the fade-in starts in
                    // the next one, after the earlier stages could act on the resets.
                    noMoreFadeIn = true;
                }
                else if (!noMoreFadeIn)
                {
                    fadeGain = std::min(1.0f, fadeGain + inStep);
                    if (fadeGain >= 1.0f)
                        fadeInForced = false;
                }
            }

            // fadeGain stays linear and only the applied gain is curved: 0.25 gives about 0.146,
            // 0.5 gives 0.5.
            const float g = 0.5f - 0.5f * std::cos(3.14159265358979f * fadeGain);
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] *= g;
        }
    }

    // Judged on the state after the last sample, so it holds for the next sub-block.
    chainASilent = fadeGain <= 0.0f && !fadeOutActive;
    return stuckFired;
}

} // namespace virn
