#include "stages/amp/AmpStage.h"

#include "chain/ChainRenderer.h"
#include "dsp/filters/ShelfDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace virn
{
namespace
{
float dbToGain(float db) noexcept { return std::pow(10.0f, db / 20.0f); }

// A new ramp target restarts the ramp; one equal to the current target (within float
// resolution) leaves a running ramp alone.
void retarget(juce::LinearSmoothedValue<float>& ramp, float target) noexcept
{
    const float current = ramp.getTargetValue();
    const float difference = std::abs(target - current);
    if (difference <= std::abs(current) * std::numeric_limits<float>::epsilon()
        || difference <= std::numeric_limits<float>::min())
        return;
    ramp.setTargetValue(target);
}

// The input high-passes: matched to the analogue response where the design allows it.
void designHighPassAt(dsp::Biquad& out, double rate, double f, double q) noexcept
{
    const double fl = std::min(f, 0.49 * rate);
    if (!dsp::designMatchedBiquad(out, rate, dsp::MatchedKind::highPass, { 1.0, 0.0, 0.0 }, fl, q))
        dsp::designBilinearHighPass(out, rate, fl, q);
}

void applyRamp(juce::LinearSmoothedValue<float>& ramp, float* x, int n) noexcept
{
    if (ramp.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            x[i] *= ramp.getNextValue();
        return;
    }
    const float g = ramp.getCurrentValue();
    if (g != 1.0f)
        juce::FloatVectorOperations::multiply(x, g, n);
}
} // namespace

AmpStage::AmpStage(ChainRenderer& renderer, NamSlot& captureSlot, NamSlot (&factorySlots)[4],
                   const std::atomic<int32_t>& fullRigChoice, const ParamResolver& r)
    : chain(renderer), capture(captureSlot), fullRig(fullRigChoice), virivu(r)
{
    for (int i = 0; i < 4; ++i)
        factory[i] = &factorySlots[i];
    p.ampOn = resolveParam(r, "ampOn");
    p.ampModel = resolveParam(r, "ampModel");
    p.ampGain = resolveParam(r, "ampGain");
    p.ampMaster = resolveParam(r, "ampMaster");
    p.ampOutput = resolveParam(r, "ampOutput");
    p.inCal = resolveParam(r, "inCal");
    p.bassOn = resolveParam(r, "bassOn");
    p.ampBass = resolveParam(r, "ampBass");
    p.ampMid = resolveParam(r, "ampMid");
    p.ampTreble = resolveParam(r, "ampTreble");
    p.ampPresence = resolveParam(r, "ampPresence");
    p.ampBright = resolveParam(r, "ampBright");
    p.oversample = resolveParam(r, "oversample");
    p.qbChannel = resolveParam(r, "qbChannel");
    p.cabBOn = resolveParam(r, "cabBOn");
    p.cabBOhms = resolveParam(r, "cabBOhms");
    p.cabWiring = resolveParam(r, "cabWiring");
    p.anOn = resolveParam(r, "anOn");
    p.anChannel = resolveParam(r, "anChannel");
    p.anVoicing = resolveParam(r, "anVoicing");
    p.bxLink = resolveParam(r, "bxLink");
}

void AmpStage::setRovavurad(RovavuradModels* models, const std::atomic<int>* loadedCount)
{
    rovavuradModels = models;
    rovavuradCount = loadedCount;
    rovavuradPlayer = models != nullptr ? std::make_unique<RovavuradRenderer>(*models) : nullptr;
}

bool AmpStage::virivuBxInForce() const noexcept
{
    return activeModel == choiceIndex(AmpModel::virivuBx) && activeRovavurad < 0;
}

void AmpStage::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    dryCopy.setSize(1, std::max(32, maxSubBlock), false, true, false);
    settleSilence.setSize(1, std::max(32, maxSubBlock), false, true, false);
    std::fill(std::begin(settleLeft), std::end(settleLeft), 0);
    const bool off = p.ampOn.exists && !p.ampOn.on();
    activeModel = -1;
    activeRovavurad = -1;
    chain.ampActiveRovavurad = -1;
    bassLink = false;
    bassLinkLinear = 1.0f;
    if (rovavuradPlayer != nullptr)
        rovavuradPlayer->prepare(rate, maxSubBlock);
    switchGain = off ? 0.0f : 1.0f;
    switchHold = 0;
    wasOff = off;
    ampBypassed = off;
    driveReset = true;
    ranLastBlock = false;
    driveSeenGeneration = -1;
    outputReset = true;
    outputSeenLoaded = false;
    outputSeenGeneration = -1;
    driveRamp.reset(rate, 0.02);
    driveRamp.setCurrentAndTargetValue(1.0f);
    outputRamp.reset(rate, 0.05);
    outputRamp.setCurrentAndTargetValue(1.0f);
    bassMix = 0.0f;
    bassActive = false;

    // The oversamplers allocate their buffers here, never on the audio thread.
    const int block = std::max(32, maxSubBlock);
    for (int i = 0; i < 2; ++i)
    {
        oversamplers[i] = std::make_unique<juce::dsp::Oversampling<float>>(
            1, static_cast<size_t>(i + 1), juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
        oversamplers[i]->initProcessing(static_cast<size_t>(block));
        osLatency[i + 1] = static_cast<int>(std::lround(oversamplers[i]->getLatencyInSamples()));
    }
    osLatency[0] = 0;
    osIndex = std::clamp(p.oversample.exists ? static_cast<int>(p.oversample.get()) : 0, 0, 2);
    voicing.prepare(rate * (1 << osIndex));
    toneStack.prepare(rate);
    brightStage.prepare(rate);
    impedanceState.prepare(rate);
    virivu.prepare(rate, maxSubBlock);
    impedanceSmoothed = impedanceTarget();
    designHighPassAt(inputHighPassLow, rate, 35.0, 0.7071);
    designHighPassAt(inputHighPassShared, rate, 70.0, 0.7);
    brightPeakDesigned = false;
    brightRamp.reset(rate, 0.02);
    brightRamp.setCurrentAndTargetValue(0.0f);
    dazuVoicingRate = 0.0;
    for (auto& f : dazuVoicing)
        f.reset();
    lastLatency = 0;
    clearResetList();
}

void AmpStage::resetChain()
{
    // Level-dependent state back to prepared: the ramps take their targets at the next block.
    driveReset = true;
    outputReset = true;
    clearResetList();
}

// The filter memories that restart with every committed amp change.
void AmpStage::clearResetList() noexcept
{
    inputHighPassLow.reset();
    inputHighPassShared.reset();
    brightPeak.reset();
    brightStage.reset();
    virivu.resetToneSection();
}

bool AmpStage::captureIsFullRig() const noexcept
{
    if (!capture.modelLoaded.load(std::memory_order_relaxed))
        return false;
    if (capture.activeFullRig.load(std::memory_order_relaxed))
        return true;
    return capture.activeCabInName.load(std::memory_order_relaxed) && fullRig.load(std::memory_order_relaxed) == 1;
}

// BASS MODE's own 30 ms mix ramp, followed block by block, so that the cab stage sees bass
// mode as active while it fades in or out.
void AmpStage::updateBassMode(int n) noexcept
{
    const float target = p.bassOn.on() ? 1.0f : 0.0f;
    const float step = static_cast<float>(n) / std::max(1.0f, std::floor(0.03f * static_cast<float>(rate)));
    bassMix = target > bassMix ? std::min(target, bassMix + step) : std::max(target, bassMix - step);
    bassActive = target > 0.0f || bassMix > 0.0f;
}

// Factory slots first, then the capture slot; each try-locks its own slot and never waits.
void AmpStage::handOverPending() noexcept
{
    for (auto* slot : factory)
        slot->tryTakeOver();
    capture.tryTakeOver();
}

int AmpStage::selectRovavurad() const noexcept
{
    if (chain.isChainB() || rovavuradModels == nullptr || !p.anOn.exists || !p.anOn.on())
        return -1;
    const int anChannel = p.anChannel.exists ? static_cast<int>(std::lround(p.anChannel.get())) : 2;
    const int anVoicing = p.anVoicing.exists ? static_cast<int>(std::lround(p.anVoicing.get())) : 0;
    if (rovavuradCount == nullptr || rovavuradCount->load(std::memory_order_relaxed) <= 0)
        return -1;
    return rovavuradChannelIndex(*rovavuradModels, anChannel, anVoicing);
}

void AmpStage::commitChange(int model, int rovavurad) noexcept
{
    if (const int left = captureSlotInForce(); left >= 0)
        settleLeft[left] = RovavuradRenderer::idleFeedSamples;
    activeModel = model;
    activeRovavurad = rovavurad;
    chain.ampActiveRovavurad = rovavurad;
    NamSlot* selected = model == captureModel ? &capture : (model >= 0 && model < 3 ? factory[model] : factory[3]);
    if (selected->busyLock.tryEnter())
    {
        if (selected->active != nullptr)
            selected->active->fresh = true;
        selected->busyLock.exit();
    }
    restartFromSilence();
}

int AmpStage::captureSlotInForce() const noexcept
{
    if (activeRovavurad >= 0 || activeModel < 0)
        return -1;
    if (activeModel == captureModel)
        return capture.modelLoaded.load(std::memory_order_relaxed) ? 4 : -1;
    const int slot = std::min(activeModel, 3);
    return factory[slot]->modelLoaded.load(std::memory_order_relaxed) ? slot : -1;
}

// Silence for the first capture left behind that is not the one playing (-1: none plays).
void AmpStage::settleLeftCaptures(int n, bool swapAllowed, int playing) noexcept
{
    const bool rovavuradPlays = activeRovavurad >= 0 && !ampBypassed;
    if (rovavuradPlayer != nullptr && !rovavuradPlays)
        rovavuradPlayer->settleIdle(n);
    for (int i = 0; i < 5; ++i)
        if (settleLeft[i] > 0 && i != playing)
        {
            float* quiet = settleSilence.getWritePointer(0);
            for (int at = 0; at < n; at += settleSilence.getNumSamples())
            {
                const int m = std::min(settleSilence.getNumSamples(), n - at);
                std::fill(quiet, quiet + m, 0.0f);
                captureSlotAt(i).process(quiet, m, swapAllowed);
            }
            settleLeft[i] -= n;
            return;
        }
}

AmpStage::CaptureGains AmpStage::captureGains(float gain, float taper, float knee, float cut) noexcept
{
    CaptureGains g;
    if (taper >= 2.0f)
    {
        const float clamped = std::clamp(gain, 0.0f, 10.0f);
        g.driveDb = (clamped - 5.0f) * (clamped >= 5.0f ? 2.4f : 3.6f);
    }
    else
        g.driveDb = (gain - 5.0f) * 2.4f;
    if (gain < knee && knee > 0.0f && cut > 0.0f)
    {
        const float r = gain / knee;
        g.cutDb = cut * (1.0f - r * r);
    }
    return g;
}

// The capture amp: drive into the capture, the capture at the host rate, its loudness scale.
// Returns the output gain for the amp output ramp.
float AmpStage::playCapture(float* x, int n, bool swapAllowed, float gOut) noexcept
{
    const float gain = p.ampGain.exists ? p.ampGain.get() : 5.0f;
    const float master = p.ampMaster.exists ? p.ampMaster.get() : 5.0f;
    const float taper = capTaper.load(std::memory_order_relaxed);
    const auto gains =
        captureGains(gain, taper, capKnee.load(std::memory_order_relaxed), capCutDb.load(std::memory_order_relaxed));

    // Input calibration: the interface's level against the level the capture was made at.
    float k = 1.0f;
    if (capture.inputLevelKnown.load(std::memory_order_relaxed))
    {
        const float inCal = p.inCal.exists ? p.inCal.get() : 12.0f;
        const float difference = inCal - capture.inputLevelDbu.load(std::memory_order_relaxed);
        // A file's level can be absurd: past 100 dB of boost the drive is already far beyond any
        // capture's range, and further on it would overflow into infinities that silence the chain.
        k = difference > -100.0f ? dbToGain(std::min(difference, 100.0f)) : 0.0f;
    }
    const float t = k * dbToGain(gains.driveDb - gains.cutDb);

    const float shelfDb = 1.0f + 9.0f * std::pow(1.0f - std::clamp(gain / 10.0f, 0.0f, 1.0f), 1.3f);
    const bool brightActive = brightStage.setup(knobs.bright, n, shelfDb, 1.0f);
    if (brightActive)
        brightStage.applySingleFilter(x, n);

    retarget(driveRamp, t);
    const int generation = capture.generation;
    if ((swapAllowed || switchGain <= 0.0f) && (driveReset || !ranLastBlock || generation != driveSeenGeneration))
        driveRamp.setCurrentAndTargetValue(t);
    driveReset = false;
    ranLastBlock = true;
    driveSeenGeneration = generation;

    applyRamp(driveRamp, x, n);
    capture.driveDb = t > 0.0f ? std::max(-100.0f, 20.0f * std::log10(t)) : -100.0f;
    capture.process(x, n, swapAllowed);
    const float scale = capture.loudnessGain.load(std::memory_order_relaxed);
    if (scale != 1.0f)
        juce::FloatVectorOperations::multiply(x, scale, n);
    // The ROZIZA Rozire's own top end sits lower: its treble section moves down to 2.2 kHz.
    toneStack.setPresenceFrequency(capture.activeRozireVoice.load(std::memory_order_relaxed) ? 2200.0 : 5000.0);
    toneStack.process(x, n, knobs);
    if (brightActive)
        brightStage.applyPresence(x, n);

    const float makeup = taper >= 2.0f ? capture.makeupGainDb(gains.driveDb) : 0.0f;
    return gOut * dbToGain((master - 5.0f) * 1.2f + 0.5f * gains.cutDb + makeup);
}

bool AmpStage::zeroNonFinite(float* x, int n) noexcept
{
    bool found = false;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
        {
            x[i] = 0.0f;
            found = true;
        }
    return found;
}

// audio thread
void AmpStage::process(ChainBlock& block)
{
    const int n = block.numSamples;
    float* x = block.mono;
    const bool swapAllowed = block.swapAllowed;
    updateBassMode(n);

    const bool on = !p.ampOn.exists || p.ampOn.on();
    followOnSwitch(on);
    if (wasOff)
        std::copy(x, x + n, dryCopy.getWritePointer(0));
    if (ampBypassed)
    {
        // Nobody hears a bypassed amp's slots, so they change hands at once.
        handOverPending();
        settleLeftCaptures(n, true, -1);
        publishLatency(false);
        guardNonFinite(x, n);
        log.running.store(-1, std::memory_order_relaxed);
        log.rovavuradBank.store(-1, std::memory_order_relaxed);
        return;
    }

    const bool fadeDown = followSelection(on);
    log.running.store(activeModel, std::memory_order_relaxed);
    log.rovavuradBank.store(activeRovavurad, std::memory_order_relaxed);
    if (swapAllowed)
        handOverPending();
    // While no ROVAVURAD channel plays, none of its models is heard: arriving models change
    // hands at once.
    if (rovavuradModels != nullptr)
        swapPendingRovavuradModels(*rovavuradModels, swapAllowed || activeRovavurad < 0);
    const bool captureLoaded = capture.modelLoaded.load(std::memory_order_relaxed);
    const float g = playAmpInForce(x, n, swapAllowed, captureLoaded);
    settleLeftCaptures(n, swapAllowed, captureSlotInForce());
    rampOutput(x, n, g, swapAllowed, captureLoaded);
    followBassLink();
    publishLatency(captureLoaded);
    applyDazuVoicing(x, n);
    applySwitchingFade(x, n, on, fadeDown);
    finishSwitching(on);
    guardNonFinite(x, n);
}

// An amp switched back on leaves the bypass the way a change of amp starts: from silence,
// held for 15 ms, with its ramps taking their targets at once.
void AmpStage::followOnSwitch(bool on) noexcept
{
    if (!on)
        wasOff = true;
    else if (ampBypassed)
    {
        ampBypassed = false;
        switchGain = 0.0f;
        restartFromSilence();
    }
}

void AmpStage::settle(Settle step)
{
    if (step == Settle::fadingIn)
        driveReset = true;
}

void AmpStage::restartFromSilence() noexcept
{
    clearResetList();
    switchHold = static_cast<int>(0.015 * rate);
    driveReset = true;
    outputReset = true;
}

// A change of amp waits for the switching fade to reach silence; until then the old amp
// plays. Returns whether the fade is to go down in this block. ROVAVURAD channels are not
// selected yet (see the header).
bool AmpStage::followSelection(bool on) noexcept
{
    const int selected = std::clamp(static_cast<int>(p.ampModel.get()), 0, 4);
    const int rovavurad = selectRovavurad();
    if (activeModel < 0)
    {
        activeModel = selected;
        activeRovavurad = rovavurad;
        chain.ampActiveRovavurad = rovavurad;
    }
    const bool change = selected != activeModel || rovavurad != activeRovavurad;
    const bool fadeDown = (change || !on) && switchGain > 0.0f;
    if (change && switchGain <= 0.0f)
        commitChange(selected, rovavurad);
    return fadeDown;
}

float AmpStage::playAmpInForce(float* x, int n, bool swapAllowed, bool captureLoaded) noexcept
{
    readKnobs();
    const float ampOutput = p.ampOutput.exists ? p.ampOutput.get() : 5.0f;
    const float gOut = dbToGain((ampOutput - 5.0f) * 2.4f);
    if (activeRovavurad >= 0)
        return playRovavurad(x, n, swapAllowed);
    if (activeModel == choiceIndex(AmpModel::virivuBx) && factory[3]->modelLoaded.load(std::memory_order_relaxed))
    {
        virivu.process(x, n, knobs, *factory[3], swapAllowed, switchGain <= 0.0f, driveReset, ranLastBlock);
        return gOut * dbToGain((knobs.master - 5.0f) * 1.2f);
    }
    if (activeModel != captureModel)
    {
        if (activeModel < 3 && factory[activeModel]->modelLoaded.load(std::memory_order_relaxed))
            return playFactoryAmp(x, n, swapAllowed, gOut);
        return playVoicing(x, n, gOut, activeModel);
    }
    if (captureLoaded)
        return playCapture(x, n, swapAllowed, gOut);
    ranLastBlock = false;
    return gOut * 0.25f; // no capture loaded: the guitar at -12 dB
}

// The output ramp jumps to its target instead of gliding where nobody hears the jump (the
// chain is silent for hand-overs, or the switching fade is) and the level has a reason to
// move at once: a restart, or a capture loaded, removed or replaced in the amp in force.
void AmpStage::rampOutput(float* x, int n, float g, bool swapAllowed, bool captureLoaded) noexcept
{
    retarget(outputRamp, g);
    const int generation = capture.generation;
    const bool captureInForce = activeModel == captureModel;
    const bool captureMoved =
        captureInForce && (captureLoaded != outputSeenLoaded || (captureLoaded && generation != outputSeenGeneration));
    if ((swapAllowed || switchGain <= 0.0f) && (outputReset || captureMoved))
        outputRamp.setCurrentAndTargetValue(g);
    outputReset = false;
    outputSeenLoaded = captureLoaded;
    outputSeenGeneration = generation;
    applyRamp(outputRamp, x, n);
}

// 20 ms down, the 15 ms hold in silence, 20 ms up; an amp coming back from off crossfades
// with the dry input it replaced.
void AmpStage::applySwitchingFade(float* x, int n, bool on, bool fadeDown) noexcept
{
    if (!(switchGain < 1.0f || fadeDown || !on || switchHold > 0))
        return;
    const float step = static_cast<float>(1.0 / (0.02 * rate));
    const float* dry = dryCopy.getReadPointer(0);
    for (int i = 0; i < n; ++i)
    {
        if (fadeDown || !on)
            switchGain = std::max(switchGain - step, 0.0f);
        else if (switchHold > 0)
        {
            --switchHold;
            switchGain = 0.0f;
        }
        else
            switchGain = std::min(switchGain + step, 1.0f);
        x[i] *= switchGain;
        if (wasOff)
            x[i] += (1.0f - switchGain) * dry[i];
    }
}

// The dry crossfade ends once the amp is fully back; an amp faded out by its switch is
// skipped from the next block on.
void AmpStage::finishSwitching(bool on) noexcept
{
    if (on && switchGain >= 1.0f && switchHold == 0)
        wasOff = false;
    if (!on && switchGain <= 0.0f && !ampBypassed)
    {
        if (const int left = captureSlotInForce(); left >= 0)
            settleLeft[left] = RovavuradRenderer::idleFeedSamples;
        ampBypassed = true;
    }
}

void AmpStage::readKnobs() noexcept
{
    auto knob = [](const ParamRef& r) noexcept { return r.exists ? r.get() : 5.0f; };
    knobs.model = activeModel;
    knobs.gain = knob(p.ampGain);
    knobs.bass = knob(p.ampBass);
    knobs.mid = knob(p.ampMid);
    knobs.treble = knob(p.ampTreble);
    knobs.master = knob(p.ampMaster);
    knobs.presence = knob(p.ampPresence);
    knobs.bright = p.ampBright.on();
}

float AmpStage::impedanceTarget() const noexcept
{
    dsp::ImpedanceChoices c;
    c.available = tapValue != nullptr && cabOhmsValue != nullptr;
    if (!c.available)
        return 1.0f;
    c.bassMode = p.bassOn.on();
    c.ampTap = tapValue->load(std::memory_order_relaxed);
    c.cabOhms = cabOhmsValue->load(std::memory_order_relaxed);
    c.cabBOn = p.cabBOn.on();
    c.cabBAvailable = p.cabBOhms.exists;
    c.cabBOhms = p.cabBOhms.get();
    c.series = p.cabWiring.get() > 0.5f;
    return dsp::impedanceFactor(c);
}

float AmpStage::impedance(int n) noexcept
{
    return dsp::smoothedImpedanceFactor(impedanceSmoothed, impedanceTarget(), n, rate);
}

// Path A: a factory amp played by its embedded capture.
float AmpStage::playFactoryAmp(float* x, int n, bool swapAllowed, float gOut) noexcept
{
    const int model = activeModel;
    static constexpr float driveOffset[3] { -4.0f, 2.0f, 4.0f };
    static constexpr float outputOffset[3] { 20.3f, 1.3f, 12.8f };
    static constexpr float trimShare[3] { 0.0f, 0.4f, 0.15f };
    static constexpr float exponent[3] { 0.25f, 0.5f, 0.5f };
    NamSlot& slot = *factory[model];

    if (!brightPeakDesigned)
    {
        dsp::designPeakingBiquad(brightPeak, rate, 3200.0, 0.6, 6.0);
        brightPeakDesigned = true;
    }
    brightRamp.setTargetValue(knobs.bright ? 1.0f : 0.0f);

    const float trim = dsp::ampGainTrimDb(model, knobs.gain);
    const float t = dbToGain((knobs.gain - 5.0f) * 2.6f + driveOffset[model] - trim);
    retarget(driveRamp, t);
    if ((swapAllowed || switchGain <= 0.0f) && (driveReset || !ranLastBlock))
        driveRamp.setCurrentAndTargetValue(t);
    driveReset = false;
    ranLastBlock = true;

    dsp::Biquad& highPass = model == 0 ? inputHighPassLow : inputHighPassShared;
    for (int i = 0; i < n; ++i)
    {
        const float y = highPass.processFloat(x[i]);
        const float b = brightPeak.processFloat(y);
        const float r = brightRamp.getNextValue();
        x[i] = (y + (b - y) * r) * driveRamp.getNextValue();
    }
    slot.driveDb = t > 0.0f ? std::max(-100.0f, 20.0f * std::log10(t)) : -100.0f;
    slot.process(x, n, swapAllowed);
    juce::FloatVectorOperations::multiply(x, dbToGain(outputOffset[model]), n);
    toneStack.setPresenceFrequency(5000.0); // the capture amp may have left it lower
    toneStack.process(x, n, knobs);
    dsp::applyImpedanceMismatch(impedanceState, x, n, impedance(n), exponent[model]);
    if (brightStage.setup(knobs.bright, n, 0.0f, std::clamp((knobs.gain - 4.5f) / 3.5f, 0.0f, 1.0f)))
        brightStage.applyPresence(x, n);

    float g = gOut * dbToGain((knobs.master - 5.0f) * 1.2f);
    if (trim > 0.0f)
        g *= dbToGain(trim * trimShare[model]);
    return g;
}

// An oversampling change retunes the voicing in place; the oversamplers themselves were all
// built at prepare, so nothing is allocated here.
void AmpStage::followOversampling() noexcept
{
    const int index = std::clamp(p.oversample.exists ? static_cast<int>(p.oversample.get()) : 0, 0, 2);
    if (index == osIndex)
        return;
    osIndex = index;
    voicing.prepare(rate * (1 << osIndex));
    if (osIndex > 0 && oversamplers[osIndex - 1] != nullptr)
        oversamplers[osIndex - 1]->reset();
}

// Path B: the built-in voicing model, for a built-in amp without its capture (VIRIVU BX voices
// as DOVUDO).
float AmpStage::playVoicing(float* x, int n, float gOut, int voiceModel) noexcept
{
    followOversampling();
    dsp::AmpKnobs v = knobs;
    const bool bx = voiceModel == choiceIndex(AmpModel::virivuBx);
    v.model = bx ? 0 : voiceModel;
    voicing.interactionExponent = (bx || voiceModel == 0) ? 0.25f : 0.5f;
    voicing.interaction = impedance(n);
    auto* os = osIndex > 0 ? oversamplers[osIndex - 1].get() : nullptr;
    if (os != nullptr)
    {
        float* channels[1] { x };
        juce::dsp::AudioBlock<float> block(channels, 1, static_cast<size_t>(n));
        auto up = os->processSamplesUp(block);
        voicing.process(up.getChannelPointer(0), static_cast<int>(up.getNumSamples()), v);
        os->processSamplesDown(block);
    }
    else
        voicing.process(x, n, v);
    ranLastBlock = false;
    return gOut;
}

// ROVAVURAD: the channel's first loaded gain step speaks for all (they share the capture rate).
int AmpStage::latencyOf(int model, int rovavurad, bool captureLoaded) const noexcept
{
    if (rovavurad >= 0)
    {
        for (const int slot : RovavuradModels::slotOfStep)
            if (rovavuradModels->loaded[rovavurad][slot].load(std::memory_order_relaxed))
                return rovavuradModels->slots[rovavurad][slot].latencySamples.load(std::memory_order_relaxed);
        return 0;
    }
    if (model == captureModel)
        return captureLoaded ? capture.latencySamples.load(std::memory_order_relaxed) : 0;
    const int slot = std::clamp(model, 0, 3);
    if (factory[slot]->modelLoaded.load(std::memory_order_relaxed))
    {
        // A settled CLEAN channel of VIRIVU BX plays without its capture.
        if (slot == 3 && virivu.channelBlend() <= 0.0f && p.qbChannel.get() < 0.5f)
            return 0;
        return factory[slot]->latencySamples.load(std::memory_order_relaxed);
    }
    return osLatency[osIndex];
}

// The first block takes the selection at once (nothing is in force after prepare) and plays
// the amp unless it is switched off.
int AmpStage::latencyAtStart() const noexcept
{
    if (p.ampOn.exists && !p.ampOn.on())
        return 0;
    const int selected = std::clamp(static_cast<int>(p.ampModel.get()), 0, 4);
    return latencyOf(selected, selectRovavurad(), capture.modelLoaded.load(std::memory_order_relaxed));
}

void AmpStage::publishLatency(bool captureLoaded) noexcept
{
    lastLatency = ampBypassed ? 0 : latencyInForce(captureLoaded);
    if (latencyTarget != nullptr && latencyTarget->exchange(lastLatency) != lastLatency && latencyChanged != nullptr)
        latencyChanged->store(true);
}

// DAZU's fixed voicing after the output ramp; its memories restart whenever it is not in force.
void AmpStage::applyDazuVoicing(float* x, int n) noexcept
{
    if (activeModel != choiceIndex(AmpModel::dazu) || activeRovavurad >= 0)
    {
        for (auto& f : dazuVoicing)
            f.reset();
        return;
    }
    if (dazuVoicingRate != rate)
    {
        const double a = std::pow(10.0, -1.9 / 40.0);
        dsp::designCookbookLowShelf(dazuVoicing[0], rate, 220.0, a, 1.0 / 0.8);
        dsp::designBilinearPeaking(dazuVoicing[1], rate, 2000.0, 0.9, 1.0);
        for (auto& f : dazuVoicing)
            f.reset();
        dazuVoicingRate = rate;
    }
    for (int i = 0; i < n; ++i)
        x[i] = dazuVoicing[1].processFloat(dazuVoicing[0].processFloat(x[i]));
}

// ROVAVURAD: the BRIGHT treble shelf before the captures (more of it at low Gain), the
// renderer, the presence pair after. The amp output knob does not act on it.
float AmpStage::playRovavurad(float* x, int n, bool swapAllowed) noexcept
{
    const float shelfDb = 1.0f + 9.0f * std::pow(1.0f - std::clamp(knobs.gain / 10.0f, 0.0f, 1.0f), 1.3f);
    const bool brightActive = brightStage.setup(knobs.bright, n, shelfDb, 1.0f);
    if (brightActive)
        brightStage.applySingleFilter(x, n);
    rovavuradPlayer->process(x, n, activeRovavurad, knobs, rovavuradTrimVersion.load(std::memory_order_relaxed),
                             swapAllowed);
    if (brightActive)
        brightStage.applyPresence(x, n);
    driveReset = false;
    ranLastBlock = true;
    return dbToGain((knobs.master - 5.0f) * 1.2f);
}

// The BASS MODE low band follows VIRIVU BX's level: the output gain with the CLEAN channel's
// own gain law, faded out as the DRIVE channel takes over.
void AmpStage::followBassLink() noexcept
{
    bassLink = p.bxLink.exists && p.bxLink.on() && virivuBxInForce();
    if (!bassLink)
    {
        bassLinkLinear = 1.0f;
        return;
    }
    const float c = factory[3]->modelLoaded.load(std::memory_order_relaxed) ? virivu.channelBlend() : 0.0f;
    const float w = 0.5f - 0.5f * std::cos(juce::MathConstants<float>::pi * c);
    bassLinkLinear = outputRamp.getTargetValue() * dbToGain((knobs.gain - 5.0f) * (1.0f - w) * 1.6f + 11.54f);
}

void AmpStage::guardNonFinite(float* x, int n) noexcept
{
    if (zeroNonFinite(x, n))
        chain.stageSafetyReset();
}

} // namespace virn
