/*
 * Turns the recent spectra of a channel into a fixed set of magnitudes and phases that can be
 * sounded on. prepare sizes and zeroes the buffers and seeds the generator; capture then reads the
 * history, latestPhase and phaseAdvance and overwrites the frozen state. It works in two passes,
 * first each bin by itself, then the grouping of bins around peaks, which needs the magnitudes and
 * phases of the first.
 */
#include "dsp/reverb/FreezeChannel.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

void FreezeChannel::prepare(double sampleRate, std::uint32_t seed, int frameSize, int hop)
{
    bins = frameSize / 2 + 1;
    hopSamples = hop;
    analysisRing.assign(static_cast<size_t>(frameSize), 0.0f);
    const auto n = static_cast<size_t>(bins);
    for (auto* v : { &latestPhase, &phaseAdvance, &frozenMagnitude, &frozenAdvance, &synthPhase, &phaseDrift,
                     &shimmerPhase, &shimmerStep, &peakOffset })
        v->assign(n, 0.0f);
    freezeRing.assign(2 * static_cast<size_t>(frameSize), 0.0f);
    peakOf.assign(n, 0);
    peakList.assign(n, 0);
    for (auto& h : history)
        h.assign(n, 0.0f);
    historyIndex = readIndex = writePos = 0;
    channelRate = static_cast<float>(sampleRate);
    lcgState = seed;
}

void FreezeChannel::capture() noexcept
{
    constexpr float twoPi = 6.2831855f;
    const int h = historyIndex;
    const auto slot = [h](int back) {
        // The second modulo brings negative positions back into range: index 2 and 5 back give -3,
        // then slot 9.
        return static_cast<size_t>(((h - back) % historyLength + historyLength) % historyLength);
    };
    for (size_t k = 0; k < static_cast<size_t>(bins); ++k)
    {
        float m = 0.0f;
        // Takes the loudest average of two neighbouring frames, so a burst in a single frame
        // counts at half its power. The slot at historyIndex itself is not read.
        for (int pair = 1; pair <= 8; ++pair)
            m = std::max(m, (history[slot(pair)][k] + history[slot(pair + 1)][k]) * 0.5f);
        frozenMagnitude[k] = 0.92f * std::sqrt(m);
        frozenAdvance[k] = phaseAdvance[k];
        synthPhase[k] = latestPhase[k];
        phaseDrift[k] = 0.0f;
        shimmerPhase[k] = twoPi * draw();
        // A random rate from 0.04 up to 0.26 Hz, expressed as radians per hop.
        shimmerStep[k] = (0.04f + 0.22f * draw()) * twoPi * static_cast<float>(hopSamples) / channelRate;
    }

    int peakCount = 0;
    for (int k = 1; k <= bins - 2; ++k)
        if (frozenMagnitude[static_cast<size_t>(k)] > frozenMagnitude[static_cast<size_t>(k - 1)]
            && frozenMagnitude[static_cast<size_t>(k)] >= frozenMagnitude[static_cast<size_t>(k + 1)])
            peakList[static_cast<size_t>(peakCount++)] = k;
    // With no peak, as after silence, bin 0 stands in so that every bin has a peak to refer to.
    if (peakCount == 0)
        peakList[static_cast<size_t>(peakCount++)] = 0;

    // The valley after peak i: the first bin of the smallest magnitude between it and the next.
    const auto valleyAfter = [this](int i) {
        const int a = peakList[static_cast<size_t>(i)], b = peakList[static_cast<size_t>(i + 1)];
        int valley = a;
        for (int j = a; j <= b; ++j)
            if (frozenMagnitude[static_cast<size_t>(j)] < frozenMagnitude[static_cast<size_t>(valley)])
                valley = j;
        return valley;
    };
    int current = 0;
    int nextValley = peakCount > 1 ? valleyAfter(0) : bins;
    for (int j = 0; j < bins; ++j)
    {
        // A valley bin stays with the peak below it. Magnitudes 1 4 2 3 1 have peaks at bins 1 and
        // 3, so bins 0 to 2 go to the first and 3 to 4 to the second.
        while (current < peakCount - 1 && j > nextValley)
        {
            ++current;
            nextValley = current < peakCount - 1 ? valleyAfter(current) : bins;
        }
        const int p = peakList[static_cast<size_t>(current)];
        peakOf[static_cast<size_t>(j)] = p;
        // The offset is 0 at the peak itself, so a bin's captured phase is its peak's phase plus
        // this value.
        peakOffset[static_cast<size_t>(j)] = synthPhase[static_cast<size_t>(j)] - synthPhase[static_cast<size_t>(p)];
    }
}

} // namespace virn::dsp
