#include "chain/ChainRenderer.h"

#include "chain/StageCrossfade.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace virn
{
namespace
{
void retarget(juce::LinearSmoothedValue<float>& smoother, float target) noexcept
{
    if (!juce::approximatelyEqual(smoother.getTargetValue(), target))
        smoother.setTargetValue(target);
}

bool anyNonFinite(float* const* ch, int numChannels, int n) noexcept
{
    bool found = false;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(ch[c][i]))
            {
                ch[c][i] = 0.0f;
                found = true;
            }
    return found;
}

bool anyRunaway(float* const* ch, int numChannels, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            if (!(std::fabs(ch[c][i]) <= 31.6f))
                return true;
    return false;
}
} // namespace

// The controller's view of this chain (and of chain B through it).
class ChainRenderer::FadeHooks final : public ChainFade::Hooks
{
public:
    explicit FadeHooks(ChainRenderer& r) : renderer(r) {}

    bool swapPending() noexcept override
    {
        if (renderer.captureSwapPending())
            return true;
        const auto* b = renderer.chainB;
        const bool dualAudible = renderer.dualMix.current > 0.0f || renderer.dualMix.ramping;
        return b != nullptr && dualAudible && b->captureSwapPending();
    }

    void settleFadedOut() noexcept override { renderer.settleAll(ChainStage::Settle::fadedOut); }
    void settleFadingIn() noexcept override { renderer.settleAll(ChainStage::Settle::fadingIn); }

private:
    ChainRenderer& renderer;
};

ChainRenderer::ChainRenderer(bool isChainB) : chainBSide(isChainB)
{
    if (chainBSide)
        rig.harmWarmth.store(false);
}

void ChainRenderer::bindParameters(const ParamResolver& r)
{
    p.keysOn = resolveParam(r, "keysOn");
    p.inGain = resolveParam(r, "inGain");
    p.rtOn = resolveParam(r, "rtOn");
    p.hzOn = resolveParam(r, "hzOn");
    p.ncOn = resolveParam(r, "ncOn");
    p.puOn = resolveParam(r, "puOn");
    p.quOn = resolveParam(r, "quOn");
    p.ecOn = resolveParam(r, "ecOn");
    p.orOn = resolveParam(r, "orOn");
    p.cpOn = resolveParam(r, "cpOn");
    const char* pcapIds[] = { "pcap1On", "pcap2On", "pcap3On", "pcap4On" };
    for (int i = 0; i < 4; ++i)
        p.pcapOn[i] = resolveParam(r, pcapIds[i]);
    p.eqOn = resolveParam(r, "eqOn");
    p.pkOn = resolveParam(r, "pkOn");
    p.teqOn = resolveParam(r, "teqOn");
    p.dbOn = resolveParam(r, "dbOn");
    p.tlOn = resolveParam(r, "tlOn");
    p.slOn = resolveParam(r, "slOn");
    p.vlOn = resolveParam(r, "vlOn");
    p.stereo = resolveParam(r, "stereo");
    p.transpose = resolveParam(r, "transpose");
    p.ampOn = resolveParam(r, "ampOn");
    p.outGain = resolveParam(r, "outGain");
    p.tunerOn = resolveParam(r, "tunerOn");
    p.tunerMute = resolveParam(r, "tunerMute");
    p.gateOn = resolveParam(r, "gateOn");
    p.gateTrack = resolveParam(r, "gateTrack");
    p.gateThresh = resolveParam(r, "gateThresh");
    p.anOn = resolveParam(r, "anOn");
}

void ChainRenderer::setStage(ChainPlace place, ChainStage* s) noexcept
{
    if (place != ChainPlace::count)
        stages[static_cast<size_t>(place)] = s;
}

void ChainRenderer::linkChainB(ChainRenderer* b) noexcept
{
    chainB = b;
    if (b != nullptr)
        b->chainA = this;
}

void ChainRenderer::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    maxBlock = std::max(32, maxSubBlock);

    monoChain.setSize(1, maxBlock, false, true, false);
    secondChain.setSize(1, maxBlock, false, true, false);
    stereoScratch.setSize(2, maxBlock, false, true, false);
    dryCopy.setSize(2, maxBlock, false, true, false);
    keysInput.setSize(2, maxBlock, false, true, false);
    keysPedalOut.setSize(1, maxBlock, false, true, false);
    orbitHistory.assign(static_cast<size_t>(std::max(64, static_cast<int>(0.021 * rate))), 0.0f);
    orbitHistoryWrite = 0;

    stageFadeStep = static_cast<float>(1.0 / (0.015 * rate));
    stageFade.fill(0.0f);
    fadesSettled = false;
    runawayTailPending = false;
    keysMix.reset(rate, 0.03);
    keysInputGain.reset(rate, 0.03);
    keysPedalMix = 0.0f;
    keysResetPending = false;
    keysRestLeft = keysRestLongest = 0;
    keysWasActive = false;

    input.prepare(rate, maxBlock, chainBSide ? 0.0f : rig.inputTrimDb.load());
    output.prepare(rate);
    outputBands.prepare(rate);
    cabMatch.gain = 1.0f;
    cabMatch.countdown = 0;
    cabMatch.peak1 = cabMatch.peak2 = 0.0f;
    ampActiveRovavurad = -1;

    for (auto* s : stages)
        if (s != nullptr)
            s->prepare(rate, maxBlock);

    // A running chain is faded out and back in around the preparation; a new one starts
    // silent (the controller's initial state) and fades in once its captures are in.
    requestFade();
}

void ChainRenderer::requestFade() noexcept
{
    fade.request();
    if (chainB != nullptr)
        chainB->fade.request();
}

void ChainRenderer::raiseFadeRequests() noexcept { requestFade(); }

void ChainRenderer::resetChain() noexcept
{
    input.resetChain(rate);
    for (auto* s : stages)
        if (s != nullptr)
            s->resetChain();
}

void ChainRenderer::transportReset() noexcept
{
    input.resetChain(rate);
    for (auto* s : stages)
        if (s != nullptr)
            s->transportReset();
}

void ChainRenderer::emergencyReset() noexcept
{
    resetChain();
    fade.selectLongFadeNext();
    if (chainB != nullptr)
        chainB->fade.selectLongFadeNext();
    requestFade();
}

bool ChainRenderer::captureSwapPending() const noexcept
{
    return swapWatch.captureSwapPending(ampActiveRovavurad, p.anOn.exists && p.anOn.on());
}

void ChainRenderer::settleAll(ChainStage::Settle step) noexcept
{
    for (auto* r : { this, chainB })
    {
        if (r == nullptr)
            continue;
        for (auto* s : r->stages)
            if (s != nullptr)
                s->settle(step);
        if (step == ChainStage::Settle::fadedOut)
            r->cabMatch.trigger.store(true, std::memory_order_release);
    }
}

void ChainRenderer::clearStage(ChainPlace place) noexcept
{
    if (auto* s = stage(place))
        s->clear();
}

void ChainRenderer::runPlace(ChainPlace place, ChainBlock& block) noexcept
{
    if (auto* s = stage(place))
    {
        if (block.resting)
            s->rest(block);
        else
            s->process(block);
    }
}

bool ChainRenderer::pedalsActive() const noexcept
{
    if (chainBSide)
        return false;
    for (const auto* ref : { &p.hzOn, &p.ncOn, &p.puOn, &p.quOn, &p.ecOn, &p.orOn, &p.cpOn })
        if (ref->on())
            return true;
    for (int i = 0; i < 4; ++i)
        if (p.pcapOn[i].on() && chainHost->pedalCaptureLoaded(i))
            return true;
    for (int k = fadeFirstPedal; k <= fadeLastPedal; ++k)
        if (stageFade[static_cast<size_t>(k)] > 0.0f)
            return true;
    return false;
}

// audio thread
void ChainRenderer::render(juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numInputs,
                           int numOutputs) noexcept
{
    numInputs = std::clamp(numInputs, 0, buffer.getNumChannels());
    numOutputs = std::clamp(numOutputs, 0, buffer.getNumChannels());
    // Every buffer is sized for the sub-block at prepare; a longer call is rendered in
    // pieces rather than growing anything here.
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min(maxBlock, numSamples - done);
        renderPiece(buffer, startSample + done, n, numInputs, numOutputs);
        done += n;
    }
}

void ChainRenderer::renderPiece(juce::AudioBuffer<float>& buffer, int start, int n, int numInputs,
                                int numOutputs) noexcept
{
    // The swap permission was decided at the end of the previous sub-block.
    swapAllowed = chainBSide ? swapAllowedForB : fade.silentForSwaps();
    const bool keysActive = followKeysTarget();
    // The KEYS rotor is not run while KEYS is left: it comes back from silence, not with what
    // it played last. Its empty lines answer a millisecond late, with a step of whatever the
    // keyboard plays then, so it fades in from the dry keyboard again as it does after a
    // preparation.
    if (keysActive && !keysWasActive)
    {
        clearStage(ChainPlace::keysRotor);
        stageFade[fadeKeysRotor] = 0.0f;
    }
    keysWasActive = keysActive;
    copyKeysInput(buffer, start, n, numInputs, keysActive);

    ChainBlock block { *this, buffer };
    setUpBlock(block, start, n, numInputs, numOutputs);
    const KeysRoute route = chooseKeysRoute(keysActive, n);
    block.runKeysPedals = route.runPedals;
    if (route.fullyOn)
        runKeysOnlyChain(block);
    else
        runGuitarChain(block);
    if (keysActive)
        keysPath(block, route.runPedals, route.pedalTarget);
    postStages(block);
    outputSection(block, numOutputs);
}

// KEYS runs on chain A only; returns whether its mix is on or still moving.
bool ChainRenderer::followKeysTarget() noexcept
{
    const float keysTarget = !chainBSide && p.keysOn.on() ? 1.0f : 0.0f;
    retarget(keysMix, keysTarget);
    return keysTarget > 0.0f || keysMix.isSmoothing();
}

// The KEYS path starts from the host input at the input gain, ramped; without KEYS the ramp
// waits at its target so that KEYS starts at the gain in force.
void ChainRenderer::copyKeysInput(const juce::AudioBuffer<float>& buffer, int start, int n, int numInputs,
                                  bool keysActive) noexcept
{
    const float g = std::pow(10.0f, p.inGain.get() / 20.0f);
    if (!keysActive)
    {
        keysInputGain.setCurrentAndTargetValue(g);
        keysPedalMix = 0.0f;
        return;
    }
    retarget(keysInputGain, g);
    float* kl = keysInput.getWritePointer(0);
    float* kr = keysInput.getWritePointer(1);
    const float* inL = numInputs >= 1 ? buffer.getReadPointer(0, start) : nullptr;
    const float* inR = numInputs >= 2 ? buffer.getReadPointer(1, start) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const float s = keysInputGain.getNextValue();
        kl[i] = inL != nullptr ? inL[i] * s : 0.0f;
        kr[i] = inR != nullptr ? inR[i] * s : kl[i];
    }
}

// With fewer than two output channels the chain still runs (on the scratch, so that its
// state keeps time) but only a mono sum, or nothing, is written to the host.
void ChainRenderer::setUpBlock(ChainBlock& block, int start, int n, int numInputs, int numOutputs) noexcept
{
    block.startSample = start;
    block.numSamples = n;
    block.numInputs = numInputs;
    if (numOutputs <= 1)
    {
        for (int c = 0; c < 2; ++c)
        {
            block.work[c] = stereoScratch.getWritePointer(c);
            std::fill(block.work[c], block.work[c] + n, 0.0f);
        }
        block.numWork = 2;
    }
    else
    {
        block.numWork = 2;
        for (int c = 0; c < 2; ++c)
            block.work[c] = block.host.getWritePointer(c, start);
    }
    block.mono = monoChain.getWritePointer(0);
    block.second = secondChain.getWritePointer(0);
    block.swapAllowed = swapAllowed;
    // The bass-mode low-band pair starts at (0, 0) every call; the chain stage fills it.
    block.lowBandAmount = block.lowBandAmountPrevious = 0.0f;
}

// The pedals join the KEYS path while any of them is on or still fading, and on chain A
// until the KEYS pedal mix has faded out; after that the KEYS input feeds the chorus's
// input-history ring instead.
ChainRenderer::KeysRoute ChainRenderer::chooseKeysRoute(bool keysActive, int n) noexcept
{
    KeysRoute route;
    if (!keysActive)
        return route;
    route.fullyOn = !keysMix.isSmoothing() && keysMix.getCurrentValue() >= 1.0f;
    if (pedalsActive())
    {
        route.runPedals = true;
        route.pedalTarget = 1.0f;
    }
    else if (!chainBSide)
    {
        route.runPedals = keysPedalMix > 0.0f;
        if (keysPedalMix <= 0.0f)
            feedOrbitHistory(n);
    }
    return route;
}

void ChainRenderer::feedOrbitHistory(int n) noexcept
{
    if (orbitHistory.empty())
        return;
    const float* kl = keysInput.getReadPointer(0);
    const float* kr = keysInput.getReadPointer(1);
    const int len = static_cast<int>(orbitHistory.size());
    for (int i = 0; i < n; ++i)
    {
        orbitHistory[static_cast<size_t>(orbitHistoryWrite)] = (kl[i] + kr[i]) * 0.5f;
        orbitHistoryWrite = (orbitHistoryWrite + 1) % len;
    }
}

// KEYS fully on: nobody hears the guitar chain, so its captures may change hands at once and
// it resets before it is heard again; only the pedal board runs, on the KEYS signal, when
// the KEYS path takes the pedals. The guitar chain first plays silence, unheard, until it has
// been quiet for a second (ten seconds at most): its captures, shifters, pedals, synth and
// chain B hold what rang when KEYS took over, and the reset does not reach all of it, so the
// guitar would otherwise come back with a burst of that chord.
void ChainRenderer::runKeysOnlyChain(ChainBlock& block) noexcept
{
    const int n = block.numSamples;
    if (!keysResetPending)
    {
        keysRestLeft = static_cast<int>(rate);
        keysRestLongest = static_cast<int>(10.0 * rate);
    }
    keysResetPending = true;
    chainHost->adoptPendingCaptures(ChainHost::HandOver::allSlots);
    if (keysRestLeft > 0)
    {
        restGuitarChain(block);
        keysRestLeft -= n;
        keysRestLongest -= n;
        // Still sounding (a synth's release, a capture pedal's tail): the quiet second starts over.
        constexpr float quiet = 1.0e-6f; // -120 dBFS
        for (int c = 0; c < block.numWork && keysRestLongest > 0; ++c)
            if (juce::FloatVectorOperations::findMaximum(block.work[c], n) > quiet
                || juce::FloatVectorOperations::findMinimum(block.work[c], n) < -quiet)
                keysRestLeft = static_cast<int>(rate);
    }
    for (int c = 0; c < block.numWork; ++c)
        std::fill(block.work[c], block.work[c] + n, 0.0f);
    if (!block.runKeysPedals)
    {
        input.keysAsCleanInput(keysInput.getReadPointer(0), keysInput.getReadPointer(1), n);
        return;
    }
    block.keysPedalPass = true;
    processChainStage(block);
    block.keysPedalPass = false;
    for (int c = 0; c < block.numWork; ++c)
        std::fill(block.work[c], block.work[c] + n, 0.0f);
}

// The normal pass on silence, on a copy of the block so that nothing it leaves (the bass
// band, the synth's side signal) reaches the KEYS path's post stages. The board stays out
// while the KEYS path plays through it.
void ChainRenderer::restGuitarChain(const ChainBlock& block) noexcept
{
    ChainBlock rest = block;
    rest.resting = true;
    rest.swapAllowed = true;
    processChainStage(rest);
}

void ChainRenderer::runGuitarChain(ChainBlock& block) noexcept
{
    if (keysResetPending)
    {
        keysResetPending = false;
        resetChain();
        // The amp rings for tens of milliseconds after a step into it, louder than the KEYS
        // crossfade hides; the guitar rises instead, well inside the crossfade.
        input.fadeInFromSilence(0.01);
    }
    processChainStage(block);
}

void ChainRenderer::keysPath(ChainBlock& block, bool runKeysPedals, float pedalTarget) noexcept
{
    const int n = block.numSamples;
    float* keys[] = { keysInput.getWritePointer(0), keysInput.getWritePointer(1) };
    if (runKeysPedals)
    {
        const float step = static_cast<float>(1.0 / (0.01 * rate));
        const float* pedal = keysPedalOut.getReadPointer(0);
        for (int i = 0; i < n; ++i)
        {
            keysPedalMix = keysPedalMix < pedalTarget ? std::min(pedalTarget, keysPedalMix + step)
                                                      : std::max(pedalTarget, keysPedalMix - step);
            keys[0][i] += (pedal[i] - keys[0][i]) * keysPedalMix;
            keys[1][i] += (pedal[i] - keys[1][i]) * keysPedalMix;
        }
    }

    // Rotary speaker of the KEYS path (the KEYS rotor stage), under the common crossfade.
    float* dry[] = { dryCopy.getWritePointer(0), dryCopy.getWritePointer(1) };
    runCrossfaded(keys, 2, n, p.rtOn.on(), stageFade[fadeKeysRotor], stageFadeStep, dry, [&] {
        if (auto* rotor = stage(ChainPlace::keysRotor))
        {
            ChainBlock keysBlock { *this, block.host };
            keysBlock.numSamples = n;
            keysBlock.work[0] = keys[0];
            keysBlock.work[1] = keys[1];
            keysBlock.numWork = 2;
            rotor->process(keysBlock);
        }
    });

    for (int i = 0; i < n; ++i)
    {
        const float k = keysMix.getNextValue();
        if (block.numWork == 2)
            for (int c = 0; c < 2; ++c)
                block.work[c][i] += (keys[c][i] - block.work[c][i]) * k;
        else
            block.work[0][i] += ((keys[0][i] + keys[1][i]) * 0.5f - block.work[0][i]) * k;
    }
}

// The chain stage: one sub-block from the host input to the work channels.
void ChainRenderer::processChainStage(ChainBlock& block) noexcept
{
    const int n = block.numSamples;
    float* mono = block.mono;

    InputSettings in;
    in.inGainDb = p.inGain.get();
    in.capTrimDb = chainBSide ? 0.0f : rig.capTrimDb.load(std::memory_order_relaxed);
    in.inputTrimDb = chainBSide ? 0.0f : rig.inputTrimDb.load(std::memory_order_relaxed);
    in.tunerOn = p.tunerOn.on();
    in.gateOn = p.gateOn.on() && !dualSubordinate;
    in.gateTrack = p.gateTrack.on();
    in.gateThreshDb = p.gateThresh.exists ? p.gateThresh.get() : -70.0f;
    in.outputSilent = fade.gain() <= 0.0f && !fade.fadingOut();

    // The input section: mono input, level capture, trims and gain, clean copy and tuner, gate.
    if (block.resting)
        input.rest(mono, n);
    else if (block.keysPedalPass)
        input.processKeysPass(keysInput.getReadPointer(0), keysInput.getReadPointer(1), mono, n, in);
    else
        input.processNormal(block.host, block.startSample, block.numInputs, mono, n, in, stageFade[fadeInputGate],
                            stageFadeStep, dryCopy.getWritePointer(0));

    // Down-transpose analysis and transpose (chain A).
    if (!chainBSide)
        runPlace(ChainPlace::downTransposeAnalysis, block);
    if (!chainBSide && !block.keysPedalPass)
        runPlace(ChainPlace::transpose, block);

    // Dual feed, BASS MODE state and pre-board work: pass-through until plugged in.
    runPlace(ChainPlace::dualFeed, block);
    runPlace(ChainPlace::bassMode, block);

    // The DAVODO synth in front of the board, then the pedal board in its stored order.
    runPlace(ChainPlace::davodo, block);
    if (!(block.resting && block.runKeysPedals))
        runPlace(ChainPlace::pedalBoard, block);

    // Board output for the KEYS path.
    if (block.runKeysPedals && !block.resting)
        std::copy(mono, mono + n, keysPedalOut.getWritePointer(0));

    // The KEYS pass ends after the board; the amp slots may change hands at once.
    if (block.keysPedalPass)
    {
        chainHost->adoptPendingCaptures(ChainHost::HandOver::ampSlotsOnly);
        return;
    }

    // Amp, cab, post-cab voicing, FX loop: each a pass-through until plugged in. The cab
    // may turn the chain stereo (block.stereo with block.second).
    block.stereo = false;
    runPlace(ChainPlace::amp, block);
    runPlace(ChainPlace::cab, block);
    runPlace(ChainPlace::postCabVoicing, block);
    runPlace(ChainPlace::bassRecombine, block);
    runPlace(ChainPlace::virivuUltra, block);
    runPlace(ChainPlace::davodoBlend, block);
    runPlace(ChainPlace::fxLoop, block);

    // Output channels: main channel to work 0, second (or main again) to work 1.
    if (block.numWork > 0)
        std::copy(mono, mono + n, block.work[0]);
    if (block.numWork > 1)
    {
        const float* right = block.stereo ? block.second : mono;
        std::copy(right, right + n, block.work[1]);
    }
    if (block.davodoSide != nullptr && block.numWork == 2)
        for (int i = 0; i < n; ++i)
        {
            block.work[0][i] += block.davodoSide[i];
            block.work[1][i] -= block.davodoSide[i];
        }

    // Post slots, then chain B and the A/B mix (chain A): pass-through until plugged in.
    runPlace(ChainPlace::postSlots, block);
    if (!chainBSide)
        runPlace(ChainPlace::dualRig, block);
}

void ChainRenderer::postStages(ChainBlock& block) noexcept
{
    const int n = block.numSamples;
    const int C = block.numWork;
    float* dry[] = { dryCopy.getWritePointer(0), dryCopy.getWritePointer(1) };

    const auto crossfaded = [&](ChainPlace place, bool on, int fadeIndex, float step, int channels) {
        auto& f = stageFade[static_cast<size_t>(fadeIndex)];
        runCrossfaded(block.work, channels, n, on, f, step, dry, [&] { runPlace(place, block); });
    };

    // Graphic EQ.
    // Chain B in a dual rig: chain A runs these stages on the mix; B's own switches are kept.
    const bool own = !dualSubordinate;
    const bool eqOn = own && p.eqOn.on();
    // Switched back on, it starts from silence rather than from what it held when it was left.
    if (eqOn && stageFade[fadeGraphicEq] <= 0.0f)
        clearStage(ChainPlace::graphicEq);
    crossfaded(ChainPlace::graphicEq, eqOn, fadeGraphicEq, stageFadeStep, C);

    // PEAK EQ: settings snap and filters clear every block while it is faded out.
    if (stageFade[fadePeakEq] <= 0.0f)
        clearStage(ChainPlace::peakEq);
    crossfaded(ChainPlace::peakEq, p.pkOn.on(), fadePeakEq, stageFadeStep, C);

    // TEN EQ.
    const bool teqOn = own && p.teqOn.on();
    if (teqOn || stageFade[fadeTenEq] > 0.0f)
    {
        if (teqOn && stageFade[fadeTenEq] <= 0.0f)
            clearStage(ChainPlace::tenEq);
        crossfaded(ChainPlace::tenEq, teqOn, fadeTenEq, stageFadeStep, std::min(C, 2));
    }

    nonFiniteCheck(block);

    // Legacy switch: both reverbs and the doubler react to a change of the rig's effects version.
    const bool legacy = rig.legacyFx.load(std::memory_order_relaxed);
    if (legacy != legacyFxApplied)
    {
        legacyFxApplied = legacy;
        for (auto place : { ChainPlace::reverb, ChainPlace::doubler })
            if (auto* s = stage(place))
                s->legacyEffectsChanged(legacy);
    }

    // BINARY doubler: stereo only.
    if (C == 2)
    {
        const bool on = p.dbOn.on();
        if (on && stageFade[fadeDoubler] <= 0.0f)
            clearStage(ChainPlace::doubler);
        crossfaded(ChainPlace::doubler, on, fadeDoubler, stageFadeStep, C);
    }

    // ZADA ZAZ.
    {
        const bool on = own && p.tlOn.on();
        const bool resetRequested = std::exchange(fade.delayResetRequest, false);
        if ((on && stageFade[fadeDelay] <= 0.0f) || resetRequested)
            clearStage(ChainPlace::delay);
        crossfaded(ChainPlace::delay, on, fadeDelay, stageFadeStep, C);
    }

    // DARUV EDO: slower fades once the chain has settled after preparation.
    {
        const bool on = own && p.slOn.on();
        const bool resetRequested = std::exchange(fade.reverbResetRequest, false);
        if (on && (stageFade[fadeReverb] <= 0.0f || resetRequested))
            clearStage(ChainPlace::reverb);
        const float step = fadesSettled ? 0.3f * stageFadeStep : stageFadeStep;
        crossfaded(ChainPlace::reverb, on, fadeReverb, step, C);
        if (stageFade[fadeReverb] <= 0.0f || stageFade[fadeReverb] >= 1.0f)
            fadesSettled = true;
    }

    // VOICELAB.
    {
        const bool on = own && p.vlOn.on();
        if (on && stageFade[fadeVoiceLab] <= 0.0f)
            clearStage(ChainPlace::voiceLab);
        crossfaded(ChainPlace::voiceLab, on, fadeVoiceLab, stageFadeStep, C);
    }

    outputSafetyCheck(block);
}

void ChainRenderer::nonFiniteCheck(ChainBlock& block) noexcept
{
    if (!anyNonFinite(block.work, block.numWork, block.numSamples))
        return;
    clearStage(ChainPlace::graphicEq);
    clearStage(ChainPlace::tenEq);
    stageSafetyReset(); // the zeroed block carries on through the remaining stages
}

void ChainRenderer::stageSafetyReset() noexcept
{
    resetChain(); // includes the flanger of the post slots
    safetyResetFlag.store(true, std::memory_order_release);
    ChainRenderer& a = chainA != nullptr ? *chainA : *this;
    a.safetyResetFlag.store(true, std::memory_order_release);
    a.chainHost->postSafetyReset();
    safetyResetCount.fetch_add(1, std::memory_order_relaxed);
    raiseFadeRequests();
}

void ChainRenderer::outputSafetyCheck(ChainBlock& block) noexcept
{
    const bool runaway = anyRunaway(block.work, block.numWork, block.numSamples);
    // The block in which the runaway passes still carries what the old signal left below the
    // guard's level (a capture's hand-over, a cabinet's tail); while the output is faded out
    // that is cleared as well, so the next sound starts from a clean chain.
    const bool faded = chainBSide || fade.gain() <= 0.0f;
    if (!runaway && !(runawayTailPending && faded))
        return;
    runawayTailPending = runaway;
    for (int c = 0; c < block.numWork; ++c)
        std::fill(block.work[c], block.work[c] + block.numSamples, 0.0f);
    for (auto place : { ChainPlace::delay, ChainPlace::reverb, ChainPlace::doubler, ChainPlace::voiceLab })
        clearStage(place);
    // What rang through the chain at that level is still in its filters, cabinets and level
    // followers: left there, it would burst out on the next capture and hold the cabinet's
    // level match down long after. The chain starts again as freshly loaded.
    clearStage(ChainPlace::graphicEq);
    clearStage(ChainPlace::tenEq);
    resetChain();
    if (!runaway)
        return;
    safetyResetCount.fetch_add(1, std::memory_order_relaxed);
    raiseFadeRequests();
}

void ChainRenderer::outputSection(ChainBlock& block, int numOutputs) noexcept
{
    const int n = block.numSamples;
    const int C = block.numWork;

    OutputSettings s;
    s.chainB = chainBSide;
    s.stereo = p.stereo.exists ? p.stereo.on() : true;
    s.transposeSemitones = static_cast<int>(std::lround(p.transpose.get()));
    s.ampOn = p.ampOn.exists ? p.ampOn.on() : true;
    s.outGainDb = p.outGain.get();
    s.tunerMutes = p.tunerOn.on() && p.tunerMute.on();
    s.harmWarmth = !chainBSide && rig.harmWarmth.load(std::memory_order_relaxed);
    s.rigTrimDb = rig.rigTrimDb.load(std::memory_order_relaxed);
    s.matchOn = rig.matchOn.load(std::memory_order_relaxed);
    s.matchDb = rig.matchDb.load(std::memory_order_relaxed);
    s.lrTrimDb = rig.lrTrimDb.load(std::memory_order_relaxed);
    s.dualMixActive = dualMix.target > 0.0f;
    s.legacyFx = legacyFxApplied;

    output.processLevels(block.work, C, n, s);

    if (!chainBSide)
    {
        // Looper, practice player, metronome.
        runPlace(ChainPlace::practiceTools, block);
        output.processLimiter(block.work, C, n, s, cabMatch, &outputBands);
        FadeHooks hooks(*this);
        if (fade.process(block.work, C, n, rate, hooks))
            chainHost->postStuckFade();
    }

    // Chain B is heard only through chain A's A/B mix: a clamp here would clip a hot chain B
    // harshly before chain A's soft limiter could take it.
    for (int c = 0; c < C; ++c)
    {
        if (chainBSide)
            OutputSection::guardNonFinite(block.work[c], n);
        else
            OutputSection::sanitise(block.work[c], n);
    }

    auto& host = block.host;
    if (numOutputs == 1)
    {
        float* out = host.getWritePointer(0, block.startSample);
        for (int i = 0; i < n; ++i)
            out[i] = (block.work[0][i] + block.work[1][i]) * 0.5f;
    }
    else if (!host.hasBeenCleared())
        for (int c = C; c < numOutputs; ++c)
            host.clear(c, block.startSample, n);
}

} // namespace virn
