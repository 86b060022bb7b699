/*
 * Compares the host's sample position with the one predicted from the last block, and turns starts
 * and lasting jumps into chain resets. Tempo, beat position and playing state are published first,
 * for either chain; the reset logic runs only for a playing chain A. A mismatch becomes a
 * candidate that later blocks must confirm, while a cooldown and a restart window limit the resets
 * that follow. This state carries over between calls, so it needs one call per block, in order.
 */
#include "processor/PlayHeadFollower.h"

#include <cmath>
#include <cstdlib>

namespace virn
{

namespace
{
constexpr int counterFloor = -(1 << 30);
}

bool PlayHeadFollower::follow(const juce::AudioPlayHead::PositionInfo& position, int n, double rate, bool isChainB,
                              Published published) noexcept
{
    if (const auto bpm = position.getBpm(); bpm.hasValue() && *bpm > 20.0 && *bpm < 400.0)
        published.tempoBpm.store(*bpm);

    // A position that is no number would reach every beat clock (the metronome's groove step,
    // the tremolo's lock) and stay there; it counts as no position at all.
    auto ppq = position.getPpqPosition();
    if (ppq.hasValue() && !std::isfinite(*ppq))
        ppq = juce::nullopt;
    const bool playing = position.getIsPlaying();
    published.hostPlaying.store(ppq.hasValue() && playing);
    if (ppq.hasValue())
        published.hostPpq.store(*ppq);

    const auto time = position.getTimeInSamples();
    const int64_t tolerance = juce::jmax<int64_t>(8192, 4 * int64_t(n));
    bool reset = false;
    const auto requestReset = [&] {
        reset = true;
        resetCooldown = int(rate);
    };

    if (!playing || isChainB)
    {
        dropCandidate();
        expectedPosition = time.hasValue() ? *time + n : -1;
        jumpLatch = false;
        if (resetCooldown > 0)
            resetCooldown -= n;
        wasPlaying = playing;
        return false;
    }

    bool newTimeline = false;
    if (!wasPlaying)
    {
        // A start inside a running window keeps the jump count, so stopping and starting does not
        // clear it.
        if (restartWindow <= 0)
        {
            restartWindow = int(rate * 8.0);
            jumpCount = 0;
        }
        if (resetCooldown <= 0)
            requestReset();
        newTimeline = true;
    }
    else if (time.hasValue() && expectedPosition != -1 && !jumpLatch)
    {
        const int64_t t = *time;
        if (std::llabs(t - expectedPosition) <= tolerance)
        {
            dropCandidate();
        }
        else if (jumpCandidate != -1 && std::llabs(t - jumpCandidate) <= tolerance)
        {
            jumpCandidate = t + n;
            candidateSamples += n;
            const int agreed = candidateBlocks;
            candidateBlocks = agreed + 1;
            // The sixth agreeing block is the first that can pass. At 48 kHz with 512-sample
            // blocks, six make only 3072 samples, so the 4800 needed are reached at the tenth,
            // with 5120.
            if (agreed >= 5 && candidateSamples >= int64_t(rate * 0.1))
            {
                dropCandidate();
                if (restartWindow <= 0)
                {
                    restartWindow = int(rate * 8.0);
                    jumpCount = 1;
                    if (resetCooldown <= 0)
                        requestReset();
                }
                else
                {
                    const int counted = jumpCount;
                    jumpCount = counted + 1;
                    // The fourth jump counted in a window sets the latch before the reset test, so
                    // it resets nothing; jumps are then ignored until the transport stops.
                    if (counted >= 3)
                        jumpLatch = true;
                    if (resetCooldown <= 0 && !jumpLatch)
                        requestReset();
                }
                newTimeline = true;
            }
        }
        else
        {
            jumpCandidate = t + n;
            candidateSamples = n;
            candidateBlocks = 1;
        }
    }

    // Both counters may run below zero while playing; the floor keeps hours of playing from
    // overflowing them.
    resetCooldown = juce::jmax(resetCooldown - n, counterFloor);
    restartWindow = juce::jmax(restartWindow - n, counterFloor);
    if (time.hasValue())
    {
        // While a candidate is unconfirmed, the prediction runs on along the old timeline, so a
        // host that returns to it drops the candidate without a reset.
        const bool followNew = newTimeline || reset || expectedPosition == -1 || jumpCandidate == -1;
        expectedPosition = (followNew ? *time : expectedPosition) + n;
    }
    else
    {
        expectedPosition = -1;
    }
    if (!wasPlaying)
        dropCandidate();

    wasPlaying = playing;
    return reset;
}

} // namespace virn
