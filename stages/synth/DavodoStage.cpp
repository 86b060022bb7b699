/*
 * Renders a synth from the clean guitar input and mixes it with the guitar at one of two points in
 * the chain. DavodoStage::process() fills left and right, applies the patch fade and chorus, and
 * picks dry and wet targets for the front or the rear blend. PostBlend::process() must follow in
 * the same sub-block, since it reads those buffers, renderedSamples and the post targets. The
 * blend not in use is steered to dry 1 and wet 0, so moving the synth from one place to the other
 * is a crossfade. Rendering goes on after switch-off until both blends have come to rest.
 */
#include "stages/synth/DavodoStage.h"

#include "chain/ChainRenderer.h"
#include "dsp/synth/DavodoPatchTrim.h"
#include "stages/pitch/TransposeStage.h"

#include <algorithm>
#include <cmath>

namespace virn
{

DavodoStage::DavodoStage(dsp::DavodoEngine& e, bool isChainB, const ParamResolver& resolver,
                         const std::atomic<double>* tempoBpm)
    : engine(e), chainB(isChainB), tempo(tempoBpm)
{
    p.on = resolveParam(resolver, "auOn");
    p.voice = resolveParam(resolver, "auVoice");
    p.level = resolveParam(resolver, "auLevel");
    p.glide = resolveParam(resolver, "auGlide");
    p.tune = resolveParam(resolver, "auTune");
    p.sustain = resolveParam(resolver, "auSustain");
    p.pre = resolveParam(resolver, "auPre");
    p.chorus = resolveParam(resolver, "auChorus");
    p.outGain = resolveParam(resolver, "outGain");
}

void DavodoStage::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate;
    // The patch fade moves by this much per sample: at 48 kHz 0.012 * 48000 = 576 samples, so a
    // step of 1/576. The floor of 1 keeps the step from exceeding a whole fade.
    fadeStep = float(1.0 / std::max(0.012 * sampleRate, 1.0));
    left.assign(size_t(std::max(maxSubBlock, 1)), 0.0f);
    right.assign(size_t(std::max(maxSubBlock, 1)), 0.0f);
    postBlend.side.assign(size_t(std::max(maxSubBlock, 1)), 0.0f);
    chorus.prepare(sampleRate);
    matcher.prepare(sampleRate);
    preMatcher.prepare(sampleRate);
    resetChain();
}

void DavodoStage::resetChain()
{
    // With wasOn and wasActive cleared as well, the next switch-on takes the fresh-start path in
    // process(), which loads the patch.
    currentPatch = -1;
    patchFade = 1.0f;
    blendDry = 1.0f;
    blendWet = 0.0f;
    postDryTarget = 1.0f;
    postWetTarget = 0.0f;
    wasOn = wasActive = false;
    renderedSamples = 0;
    measureAfterCab = false;
    postBlend.resetChain();
}

// Every patch has a trim of its own (the last three measured, DavodoPatchTrim.h), so the
// table is read by the patch's own index.
void DavodoStage::blendGains(float level, int patch, float& dry, float& wet) noexcept
{
    const float b = std::clamp(level * 0.01f, 0.0f, 1.0f);
    const float t = std::pow(10.0f, -dsp::davodoPatchTrimDb(patch) / 20.0f);
    const float theta0 = std::atan(0.5f / (0.60953688621521f * t));
    // Two straight segments that meet at theta0 when the level is 50. There wet/dry = tan(theta0)
    // * t = 0.5 / 0.6095, about 0.82, whatever the patch's trim; with t = 1 the pair is about 0.77
    // dry and 0.63 wet.
    const float theta = b < 0.5f ? 2.0f * b * theta0 : theta0 + 2.0f * (b - 0.5f) * (1.570796251296997f - theta0);
    // Full level gives an exact zero, where the cosine would leave a tiny remainder of guitar.
    dry = b < 1.0f ? std::cos(theta) : 0.0f;
    wet = std::sin(theta) * t;
}

void DavodoStage::process(ChainBlock& block)
{
    // Cleared before any return, so that PostBlend does not mix buffers left from an earlier
    // sub-block.
    renderedSamples = 0;
    measureAfterCab = false;
    if (block.keysPedalPass)
        return;
    const int n = std::min(block.numSamples, int(left.size()));
    const bool on = !chainB && p.on.on();
    const bool pre = p.pre.on();
    // Stays true after switch-off while a gain is still away from rest, which keeps the synth
    // sounding through its fade-out.
    const bool active =
        on || blendWet > 0.0f || blendDry < 1.0f || postBlend.synthGain > 0.0f || postBlend.dryGain < 1.0f;
    postDryTarget = 1.0f;
    postWetTarget = 0.0f;
    if (active && n > 0)
    {
        const int voice = p.voice.index();
        // The guitar is heard transposed from the board on: the synth plays at the same offset.
        engine.transposeSemitones =
            transposeSource != nullptr ? float(transposeSource->shifter.targetSemitones()) : 0.0f;
        // A start from rest. Switching on again during a fade-out skips this, so the engine
        // carries on without a cut. No patch fade is needed here, because the blend gains rise
        // from zero.
        if (on && !wasOn && !wasActive)
        {
            engine.reset();
            chorus.prepare(rate); // same rate: the lines keep their storage
            engine.loadPatch(voice);
            currentPatch = engine.patchIndex;
            patchFade = 1.0f;
        }
        // A patch change waits until the fade loop below has reached zero in an earlier sub-block;
        // loading sooner would swap the sound while it is audible.
        if (voice != currentPatch && patchFade <= 0.0f)
        {
            engine.loadPatch(voice);
            currentPatch = voice;
        }
        const double bpm = tempo != nullptr ? tempo->load(std::memory_order_relaxed) : 120.0;
        // The finite test comes first because clamp would let a NaN through.
        tempoApplied = float(std::clamp(std::isfinite(bpm) ? bpm : 120.0, 30.0, 300.0));
        engine.tempoBpm = tempoApplied;
        const bool glide = p.glide.exists ? p.glide.on() : true;
        // The reset belongs to the change of the switch; done in each sub-block it would keep
        // restarting the glide.
        if (glide != glideState)
        {
            glideState = glide;
            engine.resetGlide();
        }
        const bool tune = p.tune.exists ? p.tune.on() : true;
        if (tune != tuneState)
        {
            tuneState = tune;
            engine.clearTuneNote();
        }
        engine.glideOn = glideState;
        engine.tuneFollowOn = tuneState;
        engine.pitchFollow = glideState || tuneState;
        engine.sustainAmount = p.sustain.exists ? std::clamp(p.sustain.get(), 0.0f, 1.0f) : 0.0f;

        engine.process(block.renderer.input.cleanInputData(), left.data(), right.data(), n,
                       transposeSource != nullptr ? transposeSource->heardGuitar() : nullptr);
        renderedSamples = n;

        if (voice != currentPatch || patchFade < 1.0f)
            for (int i = 0; i < n; ++i)
            {
                // Falls while the wanted patch differs from the loaded one and rises once they
                // agree. The gain is a smoothstep of the position: 0.25 gives 0.0625 * 2.5, about
                // 0.16. Going back to the loaded patch midway just turns the fade round.
                patchFade = std::clamp(patchFade + (voice == currentPatch ? fadeStep : -fadeStep), 0.0f, 1.0f);
                const float g = patchFade * patchFade * (3.0f - 2.0f * patchFade);
                left[(size_t)i] *= g;
                right[(size_t)i] *= g;
            }

        const float chorusMix = p.chorus.exists ? p.chorus.get() : 0.0f;
        if (chorusMix > 0.0f)
        {
            float* channels[2] = { left.data(), right.data() };
            chorus.process(channels, 2, n, 0.25f, 0.45f, chorusMix);
        }

        float dry = 1.0f, wet = 0.0f;
        if (on)
            blendGains(p.level.get(), currentPatch, dry, wet);
        float targetDry = 1.0f, targetWet = 0.0f;
        if (on && pre)
        {
            const float* reference[1] = { block.mono };
            // Measured before the mix below, while block.mono still holds the guitar alone, and
            // level() is read after this update, unlike the rear path.
            preMatcher.process(reference, 1, left.data(), right.data(), n, currentPatch, rate, 0.0f);
            targetDry = dry;
            targetWet = wet * preMatcher.level();
        }
        else if (on)
        {
            // The matcher's reading of the previous sub-block: it measures after the cabinet.
            postDryTarget = dry;
            postWetTarget = wet * matcher.level();
            measureAfterCab = true;
        }
        float* w = block.mono;
        for (int i = 0; i < n; ++i)
        {
            // One-pole smoothing: each sample covers 0.2% of the remaining distance, so about 63%
            // is covered after 500 samples, roughly 10 ms at 48 kHz.
            blendDry += (targetDry - blendDry) * 0.002f;
            blendWet += (targetWet - blendWet) * 0.002f;
            w[i] = blendDry * w[i] + blendWet * 0.5f * (left[(size_t)i] + right[(size_t)i]);
        }
        // Snaps the gains to exact rest values, which the test for active compares against; the
        // smoothing alone would take far longer to get there. The front blend is excluded while in
        // use, or its fade-in could be pulled back to zero at the end of a short sub-block.
        if (!(on && pre) && blendWet < 1e-4f && blendDry > 0.9999f)
        {
            blendDry = 1.0f;
            blendWet = 0.0f;
        }
    }
    wasOn = on;
    wasActive = active;
}

void DavodoStage::PostBlend::resetChain()
{
    dryGain = 1.0f;
    synthGain = 0.0f;
}

void DavodoStage::PostBlend::process(ChainBlock& block)
{
    if (block.keysPedalPass)
        return;
    const int n = stage.renderedSamples;
    if (n <= 0)
        return;
    const float* sl = stage.left.data();
    const float* sr = stage.right.data();
    const bool stereo = block.stereo && block.second != nullptr;
    // Has to come before the mixing loop, which adds the synth to the channels used as the
    // reference. The level measured here reaches the targets in the next sub-block.
    if (stage.measureAfterCab)
    {
        const float* reference[2] = { block.mono, stereo ? block.second : block.mono };
        const float offset =
            (stage.p.outGain.exists ? stage.p.outGain.get() : 0.0f) + block.renderer.rig.rigTrimDb.load();
        stage.matcher.process(reference, stereo ? 2 : 1, sl, sr, n, stage.currentPatch, stage.rate, offset);
    }
    float* s = side.data();
    for (int i = 0; i < n; ++i)
    {
        dryGain += (stage.postDryTarget - dryGain) * 0.002f;
        synthGain += (stage.postWetTarget - synthGain) * 0.002f;
        if (stereo)
        {
            block.mono[i] = dryGain * block.mono[i] + synthGain * sl[i];
            block.second[i] = dryGain * block.second[i] + synthGain * sr[i];
        }
        else
        {
            // Mid goes into the chain and side is kept apart: left 0.8 and right 0.2 give mid 0.5
            // and side 0.3, and 0.5 + 0.3 and 0.5 - 0.3 restore the two.
            block.mono[i] = dryGain * block.mono[i] + synthGain * 0.5f * (sl[i] + sr[i]);
            s[i] = synthGain * 0.5f * (sl[i] - sr[i]);
        }
    }
    // A mono chain keeps the synth's width: the renderer adds the side to the left output and
    // takes it from the right one when the host has two.
    if (!stereo)
        block.davodoSide = s;
    // The same snap to rest as in the front blend, needed for the stage to become inactive after
    // switch-off.
    if ((stage.postWetTarget == 0.0f) && synthGain < 1e-4f && dryGain > 0.9999f)
    {
        dryGain = 1.0f;
        synthGain = 0.0f;
    }
}

} // namespace virn
