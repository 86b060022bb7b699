#include "stages/synth/DavodoStage.h"

#include "chain/ChainRenderer.h"
#include "dsp/synth/DavodoPatchTrim.h"

#include <algorithm>
#include <cmath>

namespace virn
{

DavodoStage::DavodoStage(dsp::DavodoEngine& e, bool isChainB, const ParamResolver& resolver)
    : engine(e), chainB(isChainB)
{
    p.on = resolveParam(resolver, "auOn");
    p.voice = resolveParam(resolver, "auVoice");
    p.level = resolveParam(resolver, "auLevel");
    p.glide = resolveParam(resolver, "auGlide");
    p.tune = resolveParam(resolver, "auTune");
    p.sustain = resolveParam(resolver, "auSustain");
    p.pre = resolveParam(resolver, "auPre");
    p.outGain = resolveParam(resolver, "outGain");
}

void DavodoStage::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate;
    fadeStep = float(1.0 / std::max(0.012 * sampleRate, 1.0));
    left.assign(size_t(std::max(maxSubBlock, 1)), 0.0f);
    right.assign(size_t(std::max(maxSubBlock, 1)), 0.0f);
    preMatcher.targetOffsetDb = -20.0f;
    preMatcher.prepare(sampleRate);
    postMatcher.prepare(sampleRate);
    resetChain();
}

void DavodoStage::resetChain()
{
    currentPatch = -1;
    patchFade = 1.0f;
    blendDry = 1.0f;
    blendWet = 0.0f;
    postDryTarget = 1.0f;
    postWetTarget = 0.0f;
    wasOn = wasActive = false;
    renderedSamples = 0;
    postBlend.resetChain();
}

void DavodoStage::blendGains(float level, int patch, float& dry, float& wet) noexcept
{
    const float b = std::clamp(level * 0.01f, 0.0f, 1.0f);
    const float t = std::pow(10.0f, -dsp::davodoPatchTrimDb(std::clamp(patch, 0, 10)) / 20.0f);
    const float theta0 = std::atan(0.5f / (0.60953688621521f * t));
    const float theta = b < 0.5f ? 2.0f * b * theta0 : theta0 + 2.0f * (b - 0.5f) * (1.570796251296997f - theta0);
    dry = b < 1.0f ? std::cos(theta) : 0.0f;
    wet = std::sin(theta) * t;
}

void DavodoStage::process(ChainBlock& block)
{
    renderedSamples = 0;
    if (block.keysPedalPass)
        return;
    const int n = std::min(block.numSamples, int(left.size()));
    const bool on = !chainB && p.on.on();
    const bool pre = p.pre.on();
    const bool active =
        on || blendWet > 0.0f || blendDry < 1.0f || postBlend.synthGain > 0.0f || postBlend.dryGain < 1.0f;
    postDryTarget = 1.0f;
    postWetTarget = 0.0f;
    if (active && n > 0)
    {
        const int voice = p.voice.index();
        if (on && !wasOn && !wasActive)
        {
            engine.reset();
            engine.loadPatch(voice);
            currentPatch = engine.patchIndex;
            patchFade = 1.0f;
        }
        if (voice != currentPatch && patchFade <= 0.0f)
        {
            engine.loadPatch(voice);
            currentPatch = voice;
        }
        engine.tempoBpm = std::clamp(120.0f, 30.0f, 300.0f); // the host tempo is not wired to stages yet
        const bool glide = p.glide.exists ? p.glide.on() : true;
        if (glide != glideState)
        {
            glideState = glide;
            engine.resetGlide();
        }
        const bool tune = p.tune.exists ? p.tune.on() : true;
        tuneState = tune;
        engine.glideOn = glideState;
        engine.tuneFollowOn = tuneState;
        engine.pitchFollow = glideState || tuneState;
        engine.sustainAmount = p.sustain.exists ? std::clamp(p.sustain.get(), 0.0f, 1.0f) : 0.0f;

        engine.process(block.renderer.input.cleanInputData(), left.data(), right.data(), n);
        renderedSamples = n;

        if (voice != currentPatch || patchFade < 1.0f)
            for (int i = 0; i < n; ++i)
            {
                patchFade = std::clamp(patchFade + (voice == currentPatch ? fadeStep : -fadeStep), 0.0f, 1.0f);
                const float g = patchFade * patchFade * (3.0f - 2.0f * patchFade);
                left[(size_t)i] *= g;
                right[(size_t)i] *= g;
            }

        float dry = 1.0f, wet = 0.0f;
        if (on)
            blendGains(p.level.get(), currentPatch, dry, wet);
        if (on && pre)
        {
            const float* guitar[] = { block.mono };
            preMatcher.process(guitar, 1, left.data(), right.data(), n, currentPatch, rate, 0.0f);
            wet *= preMatcher.gain();
        }
        else if (on)
            wet *= postMatcher.gain();
        float targetDry = 1.0f, targetWet = 0.0f;
        if (on && pre)
        {
            targetDry = dry;
            targetWet = wet;
        }
        else if (on)
        {
            postDryTarget = dry;
            postWetTarget = wet;
        }
        float* w = block.mono;
        for (int i = 0; i < n; ++i)
        {
            blendDry += (targetDry - blendDry) * 0.002f;
            blendWet += (targetWet - blendWet) * 0.002f;
            w[i] = blendDry * w[i] + blendWet * 0.5f * (left[(size_t)i] + right[(size_t)i]);
        }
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
    if (!stage.chainB && stage.p.on.on() && !stage.p.pre.on())
    {
        const bool stereo = block.stereo && block.second != nullptr;
        const float* guitar[] = { block.mono, stereo ? block.second : block.mono };
        const float offset = stage.p.outGain.get() + block.renderer.rig.rigTrimDb.load(std::memory_order_relaxed);
        stage.postMatcher.process(guitar, stereo ? 2 : 1, sl, sr, n, stage.currentPatch, stage.rate, offset);
    }
    for (int i = 0; i < n; ++i)
    {
        dryGain += (stage.postDryTarget - dryGain) * 0.002f;
        synthGain += (stage.postWetTarget - synthGain) * 0.002f;
        if (block.stereo && block.second != nullptr)
        {
            block.mono[i] = dryGain * block.mono[i] + synthGain * sl[i];
            block.second[i] = dryGain * block.second[i] + synthGain * sr[i];
        }
        else
            block.mono[i] = dryGain * block.mono[i] + synthGain * 0.5f * (sl[i] + sr[i]);
    }
    if ((stage.postWetTarget == 0.0f) && synthGain < 1e-4f && dryGain > 0.9999f)
    {
        dryGain = 1.0f;
        synthGain = 0.0f;
    }
}

} // namespace virn
