/*
 * Runs a block in place through the cabinet voice filters, the rig voicing EQ and, on chain A, the
 * down-transpose EQ. Both voicings share one scheme: a wanted value is read once per block,
 * compared with the value in force and taken over at once or after a hold, while a per-sample fade
 * blends filtered and dry signal. Filter 0 of a pair serves block.mono and filter 1 block.second.
 * prepare must run first, since it sets the rate and designs the filters.
 */
#include "stages/cab/PostCabVoicing.h"

#include "chain/ChainRenderer.h"
#include "stages/cab/CabStage.h"

#include <algorithm>

namespace virn
{

PostCabVoicing::PostCabVoicing(ChainRenderer& renderer, const CabStage& cabStage, bool isChainB)
    : chain(renderer), cab(cabStage), chainBSide(isChainB)
{
}

void PostCabVoicing::prepare(double sampleRate, int)
{
    rate = sampleRate;
    for (auto& f : cabVoiceFilters)
        dsp::designCabVoiceFilters(f, rate);
    for (auto& eq : rigVoicingEq)
        dsp::designRigVoicingEq(eq, rate, 0);
    // The wanted atomics are left alone, so a wish already published is taken up again by the
    // following process calls.
    cabVoiceActive = false;
    cabVoiceFade = 0.0f;
    cabVoiceHold = 0;
    rigVoicingIndex = 0;
    rigVoicingFade = 0.0f;
    rigVoicingHold = 0;
    rigVoicingSections = 6;
}

void PostCabVoicing::resetChain()
{
    // Drops filter memories only; the values in force, fades and hold counts carry on.
    for (auto& f : cabVoiceFilters)
        f.clear();
    for (auto& eq : rigVoicingEq)
        eq.clear();
}

bool PostCabVoicing::chainSilent() const noexcept
{
    if (!chainBSide)
        return chain.fade.gain() <= 0.0f;
    // Without a chain A set, chain B never counts as silent, so its rig voicing changes wait out
    // the hold.
    return chainA != nullptr && chainA->fade.silentForSwaps();
}

void PostCabVoicing::process(ChainBlock& block)
{
    // When the cab did not run, this fade and hold count freeze and continue with the next block
    // in which it did.
    if (cab.ranLastBlock())
        cabVoice(block);
    rigVoicing(block);
    if (downTransposeEq != nullptr && !chainBSide)
        downTransposeEq->apply(block.mono, block.stereo ? block.second : nullptr, block.numSamples);
}

void PostCabVoicing::cabVoice(ChainBlock& block) noexcept
{
    const int n = block.numSamples;
    const bool wanted = cabVoiceWanted.load(std::memory_order_relaxed);
    if (wanted == cabVoiceActive)
        cabVoiceHold = 0;
    else if (!chainBSide && chain.fade.gain() <= 0.0f)
    {
        // Silent chain: switch without a crossfade.
        cabVoiceActive = wanted;
        cabVoiceFade = wanted ? 1.0f : 0.0f;
        cabVoiceHold = 0;
        if (!wanted)
            for (auto& f : cabVoiceFilters)
                f.clear();
    }
    else
    {
        cabVoiceHold += n;
        // Chain B takes the wish in its first block, though still through the fade. Chain A needs
        // more than 12000 samples at 48 kHz, and a block with the wish back at the active value
        // starts the count over.
        if (chainBSide || cabVoiceHold > static_cast<int>(0.25 * rate))
        {
            cabVoiceActive = wanted;
            cabVoiceHold = 0;
        }
    }

    if (cabVoiceActive || cabVoiceFade > 0.0f)
    {
        const float step = chain.stageFadeStep;
        float* x = block.mono;
        float* r = block.stereo ? block.second : nullptr;
        for (int i = 0; i < n; ++i)
        {
            const float y = cabVoiceFilters[0].process(x[i]);
            cabVoiceFade = std::clamp(cabVoiceFade + (cabVoiceActive ? step : -step), 0.0f, 1.0f);
            // Smoothstep flattens both ends of the ramp: a fade of 0.25 gives s = 0.156, 0.5 gives
            // 0.5.
            const float s = (3.0f - 2.0f * cabVoiceFade) * cabVoiceFade * cabVoiceFade;
            x[i] += (y - x[i]) * s;
            if (r != nullptr)
                r[i] += (cabVoiceFilters[1].process(r[i]) - r[i]) * s;
        }
        // The fade-out needs the filters running to its end; clearing them afterwards keeps an old
        // tail out of the next fade-in.
        if (!cabVoiceActive && cabVoiceFade <= 0.0f)
            for (auto& f : cabVoiceFilters)
                f.clear();
    }
}

void PostCabVoicing::rigVoicing(ChainBlock& block) noexcept
{
    const int n = block.numSamples;
    const int v = rigVoicingWanted.load(std::memory_order_relaxed);
    if (v == rigVoicingIndex)
        rigVoicingHold = 0;
    else if (chainSilent())
    {
        rigVoicingIndex = v;
        rigVoicingFade = v != 0 ? 1.0f : 0.0f;
        rigVoicingHold = 0;
        for (auto& eq : rigVoicingEq)
            dsp::designRigVoicingEq(eq, rate, (unsigned)std::max(v, 0));
        if (v != 0)
            rigVoicingSections = dsp::rigVoicingSectionCount(v);
    }
    else
    {
        rigVoicingHold += n;
        if (rigVoicingHold > static_cast<int>(0.25 * rate))
        {
            // For 0 the old curve and its section count stay, because the fade-out below still
            // runs through them. Between two nonzero voicings the fade is not restarted, so the
            // curve changes in one step with cleared memories.
            if (v != 0)
            {
                for (auto& eq : rigVoicingEq)
                    dsp::designRigVoicingEq(eq, rate, (unsigned)std::max(v, 0));
                rigVoicingSections = dsp::rigVoicingSectionCount(v);
            }
            rigVoicingIndex = v;
            rigVoicingHold = 0;
        }
    }

    if (rigVoicingIndex != 0 || rigVoicingFade > 0.0f)
    {
        const float step = chain.stageFadeStep;
        float* x = block.mono;
        float* r = block.stereo ? block.second : nullptr;
        const bool on = rigVoicingIndex != 0;
        for (int i = 0; i < n; ++i)
        {
            const float y = rigVoicingSections < 1 ? x[i] : rigVoicingEq[0].process(x[i], rigVoicingSections);
            rigVoicingFade = std::clamp(rigVoicingFade + (on ? step : -step), 0.0f, 1.0f);
            const float s = (3.0f - 2.0f * rigVoicingFade) * rigVoicingFade * rigVoicingFade;
            x[i] += (y - x[i]) * s;
            if (r != nullptr)
                r[i] += (rigVoicingEq[1].process(r[i], rigVoicingSections) - r[i]) * s;
        }
        if (!on && rigVoicingFade <= 0.0f)
            for (auto& eq : rigVoicingEq)
                eq.clear();
    }
}

} // namespace virn
