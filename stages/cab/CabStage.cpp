#include "stages/cab/CabStage.h"

#include "chain/ChainRenderer.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
// The amp whose capture may carry a cabinet of its own (a full-rig capture).
constexpr int captureAmp = choiceIndex(AmpModel::capture);
} // namespace

CabStage::CabStage(ChainRenderer& renderer, CabSim& a, CabSim& b, const ParamResolver& r)
    : chain(renderer), cabA(a), cabB(b), dualParams(r)
{
    p.cabOn = resolveParam(r, "cabOn");
    p.cabAuto = resolveParam(r, "cabAuto");
    p.mic1On = resolveParam(r, "mic1On");
    p.mic2On = resolveParam(r, "mic2On");
    p.mic1Pos = resolveParam(r, "mic1Pos");
    p.mic2Pos = resolveParam(r, "mic2Pos");
    p.mic1IrOn = resolveParam(r, "mic1IrOn");
    p.mic2IrOn = resolveParam(r, "mic2IrOn");
    p.micBlend = resolveParam(r, "micBlend");
    p.cabStereo = resolveParam(r, "cabStereo");
    p.mic1Dist = resolveParam(r, "mic1Dist");
    p.mic2Dist = resolveParam(r, "mic2Dist");
    p.mic1Level = resolveParam(r, "mic1Level");
    p.mic2Level = resolveParam(r, "mic2Level");
    p.mic1Pan = resolveParam(r, "mic1Pan");
    p.mic2Pan = resolveParam(r, "mic2Pan");
    p.mic1Inv = resolveParam(r, "mic1Inv");
    p.mic2Inv = resolveParam(r, "mic2Inv");
    p.mic1Align = resolveParam(r, "mic1Align");
    p.mic2Align = resolveParam(r, "mic2Align");
    p.cabTimeAlign = resolveParam(r, "cabTimeAlign");
    p.cabAInv = resolveParam(r, "cabAInv");
    p.cabType = resolveParam(r, "cabType");
}

void CabStage::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate;
    maxBlock = maxSubBlock;
    cabDryCopy.setSize(1, maxSubBlock, false, false, true);
    dual.prepare(sampleRate, maxSubBlock);
    referenceBands.prepare(sampleRate);
    irMatchFast = std::exp(-1.0 / (1.5 * rate));
    irMatchSlow = std::exp(-1.0 / (40.0 * rate));
    irMatchGainPole = std::exp(-1.0 / (0.25 * rate));
    irMatchCountdown = static_cast<int>(4.0 * rate);
    envelopeRise = static_cast<float>(std::exp(-1.0 / (0.001 * rate)));
    envelopeFall = static_cast<float>(std::exp(-1.0 / (0.3 * rate)));
    proximityPole = static_cast<float>(std::exp(-1.0 / (0.015 * rate)));
    matchGainFactor = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * rate)));
    bandPowerPole = std::exp(-1.0 / (1.5 * rate));
    irMatchGain = 1.0f;
    irMatchEnergy[0] = irMatchEnergy[1] = 0.0;
    irMatchEnvelope = 0.0f;
    cabFade = 0.0f;
    cabAInvFade = 0.0f;
    lowsType = -1;
    lowsFade = 0.0f;
    for (auto& f : lowsFilter)
        f.reset();
    proximityGain = 1.0f;
    appliedMatchGain = 1.0f;
    ran = false;
    resting = false;
    for (auto& pair : logLowPass)
        for (auto& section : pair)
        {
            dsp::designLowPass(section, rate, std::min(0.4 * rate, 7000.0), dsp::butterworthQ);
            section.reset();
        }
}

void CabStage::accumulateLogSums(const float* dry, const float* left, const float* right, bool stereo, int n) noexcept
{
    double dd = 0, cc = 0, dc = 0, ld = 0, lc = 0, ldc = 0;
    for (int i = 0; i < n; ++i)
    {
        const double d = dry[i];
        const double c = stereo ? (left[i] + (double)right[i]) / 2.0 : left[i];
        const double dl = logLowPass[0][1].process(logLowPass[0][0].process(d));
        const double cl = logLowPass[1][1].process(logLowPass[1][0].process(c));
        dd += d * d;
        cc += c * c;
        dc += d * c;
        ld += dl * dl;
        lc += cl * cl;
        ldc += dl * cl;
    }
    const auto add = [](std::atomic<double>& a, double v) {
        a.store(a.load(std::memory_order_relaxed) + v, std::memory_order_relaxed);
    };
    add(log.samples, n);
    add(log.dryEnergy, dd);
    add(log.cabEnergy, cc);
    add(log.crossEnergy, dc);
    add(log.dryLowEnergy, ld);
    add(log.cabLowEnergy, lc);
    add(log.crossLowEnergy, ldc);
}

void CabStage::clearSignal() noexcept
{
    for (auto& f : lowsFilter)
        f.reset();
    cabA.resetSignal();
    cabB.resetSignal();
    dual.resetSignal();
}

void CabStage::resetChain()
{
    clearSignal();
    irMatchEnergy[0] = irMatchEnergy[1] = 0.0;
    irMatchEnvelope = 0.0f;
    if (!std::isfinite(irMatchGain))
        irMatchGain = 1.0f;
    if (!std::isfinite(appliedMatchGain))
        appliedMatchGain = 1.0f;
    if (!std::isfinite(proximityGain))
        proximityGain = 1.0f;
    for (auto& pair : logLowPass)
        for (auto& section : pair)
            section.reset();
}

void CabStage::settle(Settle)
{
    if (irMatchEnvelope > 0.0039811f)
    {
        irMatchEnvelope = 0.0f;
        irMatchEnergy[0] = irMatchEnergy[1] = 0.0;
        irMatchCountdown = static_cast<int>(4.0 * rate);
    }
}

void CabStage::designLowsFilters(int type) noexcept
{
    // Bilinear transform (no prewarping) of a Linkwitz transform that moves the cabinet's
    // low-end resonance to a 40 Hz Butterworth roll-off.
    const double fcs[3] = { 70.0, 80.0, 95.0 };
    const double wc = 2.0 * 3.141592653589793 * fcs[type];
    const double w0 = 2.0 * 3.141592653589793 * 40.0;
    const double k = 2.0 * rate;
    const double b2 = 1.0, b1 = wc / 0.9, b0 = wc * wc;
    const double a2 = 1.0, a1 = std::sqrt(2.0) * w0, a0 = w0 * w0;
    const double d0 = a2 * k * k + a1 * k + a0;
    for (auto& f : lowsFilter)
    {
        f.b0 = (b2 * k * k + b1 * k + b0) / d0;
        f.b1 = (2.0 * b0 - 2.0 * b2 * k * k) / d0;
        f.b2 = (b2 * k * k - b1 * k + b0) / d0;
        f.a1 = (2.0 * a0 - 2.0 * a2 * k * k) / d0;
        f.a2 = (a2 * k * k - a1 * k + a0) / d0;
    }
    lowsType = type;
}

namespace
{
float distanceGainDb(float dist) noexcept
{
    if (std::abs(dist - 1.0f) <= 0.001f)
        return 0.0f;
    const float d = std::clamp(dist, 0.0f, 12.0f);
    return 20.0f * std::log10(101.4f / (25.4f * d + 76.0f));
}
} // namespace

// audio thread
void CabStage::process(ChainBlock& block)
{
    const int n = block.numSamples;
    float* x = block.mono;
    float* r = block.second;

    const bool runs = cabinetRuns();
    ran = runs || cabFade > 0.0f;
    log.wanted.store(runs, std::memory_order_relaxed);
    log.running.store(ran, std::memory_order_relaxed);
    log.fade.store(cabFade, std::memory_order_relaxed);
    log.irMatchGain.store(irMatchGain, std::memory_order_relaxed);
    if (!ran || n > maxBlock || r == nullptr)
    {
        block.stereo = false;
        ran = false;
        resting = true;
        chain.cabMatch.active = false;
        return;
    }
    if (resting)
    {
        // The cabinets stopped with whatever was ringing through them then: that is long past,
        // and comes back as silence.
        resting = false;
        clearSignal();
    }

    float* dry = cabDryCopy.getWritePointer(0);
    std::copy(x, x + n, dry);
    const bool stereo = p.cabStereo.on();
    const float proximityDb = runCabA(x, r, n, stereo);
    block.stereo = stereo;
    accumulateLogSums(dry, x, r, stereo, n);
    turnCabAPolarity(x, r, n);
    const bool dualRan = runDualCab(dry, x, r, n);
    applyCabinetSizeLows(x, r, n, stereo);
    matchIrLevel(dry, x, r, n, stereo, dualRan);
    applyDistanceGain(x, r, n, proximityDb);
    fadeAgainstDry(dry, x, r, n, runs);
}

// The smart bypass leaves out the cab of a full-rig capture, which has its cabinet already.
bool CabStage::cabinetRuns() const noexcept
{
    if (!p.cabOn.on())
        return false;
    return !(p.cabAuto.on() && context->ampModelInForce() == captureAmp && chain.ampActiveRovavurad < 0
             && context->captureIsFullRig());
}

// Cab A with both microphones. With two mics the nearer one is brought down to the level of
// the farther one, and the distance gain after the cab (the returned dB) follows the
// farther mic; the mix delays each mic by its distance unless time alignment is off.
float CabStage::runCabA(float* x, float* r, int n, bool stereo) noexcept
{
    CabBlockSettings s;
    s.micOn[0] = p.mic1On.on();
    s.micOn[1] = p.mic2On.on();
    s.position[0] = p.mic1Pos.get();
    s.position[1] = p.mic2Pos.get();
    s.useUserIr[0] = p.mic1IrOn.on();
    s.useUserIr[1] = p.mic2IrOn.on();
    s.levelDb[0] = p.mic1Level.get();
    s.levelDb[1] = p.mic2Level.get();
    s.blend = p.micBlend.get();
    s.stereo = stereo;
    const float dist[2] { p.mic1Dist.exists ? p.mic1Dist.get() : 1.0f, p.mic2Dist.exists ? p.mic2Dist.get() : 1.0f };
    const float distanceDb[2] { distanceGainDb(dist[0]), distanceGainDb(dist[1]) };
    float proximityDb = 0.0f;
    if (s.micOn[0] && s.micOn[1])
    {
        proximityDb = std::max(distanceDb[0], distanceDb[1]);
        for (int m = 0; m < 2; ++m)
            if (distanceDb[m] < proximityDb)
                s.levelDb[m] -= proximityDb - distanceDb[m];
    }
    else
        proximityDb = s.micOn[0] ? distanceDb[0] : distanceDb[1];

    s.mix.pan[0] = p.mic1Pan.exists ? p.mic1Pan.get() : -1.0f;
    s.mix.pan[1] = p.mic2Pan.exists ? p.mic2Pan.get() : 1.0f;
    s.mix.invert[0] = p.mic1Inv.on();
    s.mix.invert[1] = p.mic2Inv.on();
    s.mix.alignMs[0] = p.mic1Align.get();
    s.mix.alignMs[1] = p.mic2Align.get();
    for (int m = 0; m < 2; ++m)
        s.mix.distanceMs[m] = std::max(dist[m], 0.0f) * 0.0254f / 343.0f * 1000.0f;
    s.mix.timeAligned = p.cabTimeAlign.exists ? p.cabTimeAlign.on() : true;
    cabA.lowsFromMic1 = !context->bassModeActive() && !cabSumLows.load(std::memory_order_relaxed);
    cabA.process(x, r, n, s);
    return proximityDb;
}

// Cab A's polarity turns over through silence in 20 ms (a cosine from 1 to -1).
void CabStage::turnCabAPolarity(float* x, float* r, int n) noexcept
{
    const bool invertA = p.cabAInv.on();
    if (!(invertA || cabAInvFade > 0.0f))
        return;
    const float step = static_cast<float>(1.0 / (0.02 * rate));
    for (int i = 0; i < n; ++i)
    {
        cabAInvFade = std::clamp(cabAInvFade + (invertA ? step : -step), 0.0f, 1.0f);
        const float g = std::cos(3.14159265f * cabAInvFade);
        x[i] *= g;
        r[i] *= g;
    }
}

// Cab B blended into cab A; returns whether the dual cab ran (its correction curve and match
// gain then apply in the IR level match).
bool CabStage::runDualCab(const float* dry, float* x, float* r, int n) noexcept
{
    DualCabSettings dualSettings;
    dualParams.read(dualSettings, cabMirrorA.load(std::memory_order_relaxed));
    bool dualRan = false;
    if (dual.wanted(dualSettings))
    {
        // A record caught half published is skipped; the last whole one stays in force.
        if (matchRecord != nullptr)
            matchRecord->read(match);
        if (matchToneChanged != nullptr && matchToneChanged->exchange(false))
            chain.cabMatch.trigger.store(true, std::memory_order_release);
        dualRan = dual.process(cabB, dry, x, r, n, dualSettings, match, chain.cabMatch);
    }
    if (!dualRan)
        chain.cabMatch.active = false;
    return dualRan;
}

// The cabinet-size low end, faded in and out with the shared stage fade (smoothstep).
void CabStage::applyCabinetSizeLows(float* x, float* r, int n, bool stereo) noexcept
{
    const bool cleanLows = cabCleanLows.load(std::memory_order_relaxed);
    if (!(cleanLows || lowsFade > 0.0f))
        return;
    const int type = std::clamp(p.cabType.index(), 0, 2);
    if (type != lowsType)
        designLowsFilters(type);
    const float step = chain.stageFadeStep;
    for (int i = 0; i < n; ++i)
    {
        lowsFade = std::clamp(lowsFade + (cleanLows ? step : -step), 0.0f, 1.0f);
        const float s = (3.0f - 2.0f * lowsFade) * lowsFade * lowsFade;
        x[i] += (lowsFilter[0].processFloat(x[i]) - x[i]) * s;
        if (stereo)
            r[i] += (lowsFilter[1].processFloat(r[i]) - r[i]) * s;
    }
    if (!cleanLows && lowsFade <= 0.0f)
        for (auto& f : lowsFilter)
            f.reset();
}

// Brings the cab output to the level of the amp output (the dry copy), learning only while
// the guitar plays; the dual cab's correction curve comes off first and its match gain goes
// on after.
void CabStage::matchIrLevel(const float* dry, float* x, float* r, int n, bool stereo, bool dualRan) noexcept
{
    if (cabA.consumeIrChanged() | cabB.consumeIrChanged())
        irMatchCountdown = static_cast<int>(4.0 * rate);
    const float* clean = chain.input.cleanInputData();
    const float* curve = dual.correction();
    const bool legacyMatch = cabMatchV.load(std::memory_order_relaxed) < 2;
    for (int i = 0; i < n; ++i)
    {
        if (dualRan)
        {
            x[i] /= curve[i];
            r[i] /= curve[i];
        }
        const double e = stereo ? (x[i] * (double)x[i] + r[i] * (double)r[i]) / 2.0 : x[i] * (double)x[i];
        followIrMatch(std::abs(clean[i]), dry[i], e, legacyMatch);
        x[i] *= irMatchGain;
        r[i] *= irMatchGain;
        if (dualRan)
            applyDualMatchGain(x[i], r[i]);
        else if (appliedMatchGain != 1.0f)
            releaseDualMatchGain(x[i], r[i]);
    }
}

// One sample of the IR match: the guitar's envelope gates the learning (above -48 dB); the
// energies follow fast for 4 s after an IR change (always, in the legacy match) and slowly
// after that; the gain glides toward sqrt(dry / cab), limited to 0.25..4.
void CabStage::followIrMatch(float guitarLevel, float drySample, double cabEnergy, bool legacyMatch) noexcept
{
    const float pole = guitarLevel > irMatchEnvelope ? envelopeRise : envelopeFall;
    irMatchEnvelope = guitarLevel + (irMatchEnvelope - guitarLevel) * pole;
    if (!(irMatchEnvelope > 0.0039811f))
        return;
    if (irMatchCountdown > 0)
        --irMatchCountdown;
    const double pe = (irMatchCountdown > 0 || legacyMatch) ? irMatchFast : irMatchSlow;
    irMatchEnergy[0] = pe * irMatchEnergy[0] + (1.0 - pe) * drySample * (double)drySample;
    irMatchEnergy[1] = pe * irMatchEnergy[1] + (1.0 - pe) * cabEnergy;
    if (irMatchEnergy[0] > 1e-9 && irMatchEnergy[1] > 1e-12)
        irMatchGain +=
            static_cast<float>((1.0 - irMatchGainPole)
                               * (std::clamp(std::sqrt(irMatchEnergy[0] / irMatchEnergy[1]), 0.25, 4.0) - irMatchGain));
}

// The output section's cab A/B match gain, glided over 20 ms, and the band powers of the
// result as the reference the output measures against.
void CabStage::applyDualMatchGain(float& left, float& right) noexcept
{
    auto& output = chain.cabMatch;
    appliedMatchGain += (output.gain - appliedMatchGain) * matchGainFactor;
    if (std::abs(appliedMatchGain - output.gain) < 1e-6f)
        appliedMatchGain = output.gain;
    left *= appliedMatchGain;
    right *= appliedMatchGain;
    if (bandMeter != nullptr)
    {
        double powers[CabMatchLink::numBands];
        bandMeter->bandPowers(left, right, powers);
        for (int band = 0; band < CabMatchLink::numBands; ++band)
            output.referencePower[band] += (powers[band] - output.referencePower[band]) * (1.0 - bandPowerPole);
    }
}

// Once cab B has faded out, the match gain it leaves glides back to 1 as it glided while cab B
// played: let go of where the fade ends, it would step the level of a note that rings on.
void CabStage::releaseDualMatchGain(float& left, float& right) noexcept
{
    appliedMatchGain += (1.0f - appliedMatchGain) * matchGainFactor;
    if (std::abs(appliedMatchGain - 1.0f) < 1e-6f)
        appliedMatchGain = 1.0f;
    left *= appliedMatchGain;
    right *= appliedMatchGain;
}

// The distance gain after the cab glides with 15 ms to its target.
void CabStage::applyDistanceGain(float* x, float* r, int n, float proximityDb) noexcept
{
    const float target = proximityDb == 0.0f ? 1.0f : std::pow(10.0f, proximityDb / 20.0f);
    if (target == 1.0f && proximityGain == 1.0f)
        return;
    for (int i = 0; i < n; ++i)
    {
        proximityGain = target + (proximityGain - target) * proximityPole;
        if (std::abs(proximityGain - target) < 1e-6f)
            proximityGain = target;
        x[i] *= proximityGain;
        r[i] *= proximityGain;
    }
}

// The cabinet switches on and off by a smoothstep crossfade against the uncabbed signal.
void CabStage::fadeAgainstDry(const float* dry, float* x, float* r, int n, bool runs) noexcept
{
    if (runs && cabFade >= 1.0f)
        return;
    const float step = chain.stageFadeStep;
    for (int i = 0; i < n; ++i)
    {
        cabFade = std::clamp(cabFade + (runs ? step : -step), 0.0f, 1.0f);
        const float s = (3.0f - 2.0f * cabFade) * cabFade * cabFade;
        x[i] = dry[i] + (x[i] - dry[i]) * s;
        r[i] = dry[i] + (r[i] - dry[i]) * s;
    }
}

} // namespace virn
