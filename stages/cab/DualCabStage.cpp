/*
 * Blends a second cabinet into the first one's output in three stages per block. Cab B is rendered
 * from the amp signal, then the settings and the IR statistics are turned into targets for
 * alignment, levels, polarity, pans and match gains, and finally a sample loop glides towards
 * those targets while it mixes. The gains are predicted from the statistics rather than measured
 * from the audio. prepare() has to run first, since it sizes the buffers and rings that process()
 * uses without allocating.
 */
#include "stages/cab/DualCabStage.h"

#include "dsp/filters/ShelfDesign.h"

#include <algorithm>
#include <cmath>

namespace virn
{

namespace
{
// The Q pair of a fourth-order Butterworth filter, listed twice: each branch is that filter
// squared, 6 dB down at the crossover. The low and high branches therefore add up to a flat
// magnitude, with only the phase changed.
constexpr double crossoverQ[4] = { 0.5411961, 1.3065630, 0.5411961, 1.3065630 };

int steps(double rate, double seconds) { return static_cast<int>(std::floor(rate * seconds)); }
} // namespace

float DualCabStage::Crossover::lowPass(float x) noexcept
{
    for (auto& s : low)
        x = s.processFloat(x);
    return x;
}

float DualCabStage::Crossover::highPass(float x) noexcept
{
    for (auto& s : high)
        x = s.processFloat(x);
    return x;
}

void DualCabStage::Crossover::clear() noexcept
{
    for (int j = 0; j < 4; ++j)
    {
        low[j].reset();
        high[j].reset();
    }
}

void DualCabStage::prepare(double sampleRate, int block)
{
    rate = sampleRate;
    maxBlock = block;
    cabBBuffer.setSize(1, block, false, false, true);
    curveA.assign((size_t)block, 1.0f);
    int length = 1;
    // The length is a power of two because the read and write positions wrap with a bit mask. It
    // covers the 6 ms alignment limit plus the extra interpolation taps: at 48 kHz about 320
    // samples are needed, which gives 512.
    while (length < static_cast<int>(0.0065 * rate) + 8)
        length <<= 1;
    for (auto& r : ringA)
        r.assign((size_t)length, 0.0f);
    ringB.assign((size_t)length, 0.0f);
    ringWrite = 0;

    alignRamp.reset(steps(rate, 0.06));
    for (auto* r : { &levelARamp, &levelBRamp, &dryRamp, &blendRamp })
        r->reset(steps(rate, 0.03));
    for (auto* r : { &polarityBRamp, &panLeftRamp, &panRightRamp, &panARamp })
        r->reset(steps(rate, 0.02));
    stereoRamp.reset(steps(rate, 0.05));
    correctionRamp.reset(steps(rate, 0.05));
    polarityBRamp.setCurrentAndTargetValue(1.0f);
    correctionRamp.setCurrentAndTargetValue(1.0f);
    lastPolarityTarget = 1.0f;
    matchSmoother.prepare(rate);
    lowSmoother.prepare(rate);

    for (auto& c : crossLow)
        for (int j = 0; j < 4; ++j)
        {
            dsp::designBilinearLowPass(c.low[j], rate, 165.0, crossoverQ[j]);
            dsp::designBilinearHighPass(c.high[j], rate, 165.0, crossoverQ[j]);
        }
    // No low gain can be -1, so the first sample processed after prepare() designs the shelves.
    designedLowGain = -1.0f;
    fadeB = 0.0f;
    clearAll();
}

void DualCabStage::clearAll() noexcept
{
    for (auto& r : ringA)
        std::fill(r.begin(), r.end(), 0.0f);
    std::fill(ringB.begin(), ringB.end(), 0.0f);
    for (auto& c : crossLow)
        c.clear();
    for (auto& s : lowShelf)
        s.reset();
    powerA = powerBlend = powerDifference = 0.0;
    peakA = peakBlend = 0.0f;
    // Ends a ramp or glide in progress at its destination, so the gain does not sweep when cab B
    // returns.
    matchSmoother.reset(matchSmoother.targetValue());
    lowSmoother.reset(lowSmoother.targetValue());
}

float DualCabStage::readDelayed(const std::vector<float>& ring, int write, float delay) const noexcept
{
    const int mask = (int)ring.size() - 1;
    // Keeps the oldest tap, two samples beyond the whole delay, inside the ring.
    const float d = std::clamp(delay, 0.0f, static_cast<float>(ring.size() - 4));
    const int whole = static_cast<int>(d);
    const float f = d - whole;
    if (f == 0.0f)
        return ring[(size_t)((write - whole) & mask)];
    // The cubic needs one sample newer than the whole delay. Below one sample of delay that slot
    // has not been written yet and still holds the oldest audio, so two-point interpolation is
    // used instead.
    if (whole == 0)
        return (1.0f - f) * ring[(size_t)write] + f * ring[(size_t)((write - 1) & mask)];
    const float t0 = ring[(size_t)((write - whole + 1) & mask)];
    const float t1 = ring[(size_t)((write - whole) & mask)];
    const float t2 = ring[(size_t)((write - whole - 1) & mask)];
    const float t3 = ring[(size_t)((write - whole - 2) & mask)];
    // Third-order Lagrange interpolation between t1 and t2. A delay of 10.5 samples weights t0 to
    // t3 by -1/16, 9/16, 9/16 and -1/16.
    return t1 * (f + 1) * (f - 1) * (f - 2) / 2 - t0 * f * (f - 1) * (f - 2) / 6 - t2 * f * (f + 1) * (f - 2) / 2
           + t3 * f * (f + 1) * (f - 1) / 6;
}

bool DualCabStage::process(CabSim& cabB, const float* amp, float* left, float* right, int n, const DualCabSettings& s,
                           const CabMatchValues& stats, CabMatchLink& match) noexcept
{
    if (n > maxBlock)
        return false;

    // Cab B, mono, from the amp signal.
    float* b = cabBBuffer.getWritePointer(0);
    std::copy(amp, amp + n, b);
    cabB.lowsFromMic1 = false;
    const bool simple = s.mic1On && !s.mic2On && !s.mic1Invert && s.mic1AlignMs == 0.0f;
    CabBlockSettings block;
    if (simple)
    {
        block.micOn[0] = true;
        block.levelDb[0] = s.mic1LevelDb;
        block.position[0] = s.mic1Position;
        block.useUserIr[0] = s.mic1IrOn;
    }
    else
    {
        block.micOn[0] = s.mic1On;
        block.micOn[1] = s.mic2On;
        block.levelDb[0] = s.mic1LevelDb;
        block.levelDb[1] = s.mic2LevelDb;
        block.position[0] = s.mic1Position;
        block.position[1] = s.mic2Position;
        block.useUserIr[0] = s.mic1IrOn;
        block.useUserIr[1] = s.mic2IrOn;
        // A mic on its own gets the whole blend, so the mic blend setting cannot turn down the
        // only mic that is on.
        block.blend = (s.mic1On && s.mic2On) ? std::clamp(s.micBlend, 0.0f, 1.0f) : (s.mic2On ? 1.0f : 0.0f);
        block.mix.invert[0] = s.mic1Invert;
        block.mix.invert[1] = s.mic2Invert;
        block.mix.alignMs[0] = s.mic1AlignMs;
        block.mix.alignMs[1] = s.mic2AlignMs;
    }
    cabB.process(b, nullptr, n, block);

    // Targets for the block. The IR statistics come from the cab A/B match: its
    // pink-weighted sums (70 Hz - 10 kHz) stand for the full band, its 60-250 Hz sums for
    // the lows and its 200 Hz - 5 kHz sums, which also give the automatic level, for the body.
    const double energyA = stats.weightedEnergyA, energyB = stats.weightedEnergyB, crossAB = stats.weightedCross;
    const double lowA = stats.lowEnergyA, lowB = stats.lowEnergyB, lowAB = stats.lowCross;
    const double bodyA = stats.bandEnergyA, bodyB = stats.bandEnergyB, bodyAB = stats.bandCross;
    float alignMs = std::clamp(s.alignMs, -3.0f, 3.0f);
    // The measured lag is in samples and is added to the manual offset, which is limited first. At
    // 48 kHz a lag of 48 samples and an offset of 0.5 ms make 1.5 ms, or 72 samples. A positive
    // result delays cab B, a negative one delays cab A.
    if (s.autoAlign && stats.valid)
        alignMs += static_cast<float>(stats.lag * 1000.0 / rate);
    alignMs = std::clamp(alignMs, -6.0f, 6.0f);
    alignRamp.setTargetValue(static_cast<float>(alignMs * 0.001 * rate));

    const float gA = s.cabALevelDb <= -100.0f ? 0.0f : std::pow(10.0f, s.cabALevelDb / 20.0f);
    float gB = s.cabBLevelDb <= -100.0f ? 0.0f : std::pow(10.0f, s.cabBLevelDb / 20.0f);
    if (s.autoLevel && stats.valid)
        gB *= stats.levelGain;
    levelARamp.setTargetValue(gA);
    levelBRamp.setTargetValue(gB);
    const float blend = std::clamp(s.blend, 0.0f, 1.0f);
    dryRamp.setTargetValue(1.0f - blend);
    blendRamp.setTargetValue(blend);
    const float pB = s.cabBInvert ? -1.0f : 1.0f;
    // Only the relative polarity of the cabs changes how they sum, so q is the sign of the cross
    // terms below: inverting both leaves it at +1.
    const double q = s.cabAInvert == s.cabBInvert ? 1.0 : -1.0;
    if (pB != lastPolarityTarget)
    {
        // For half a second after a flip, new gain targets are approached along the S-curve
        // instead of a linear ramp.
        polarityHold = static_cast<int>(0.5 * rate);
        lastPolarityTarget = pB;
    }
    else
        polarityHold = std::max(0, polarityHold - n);
    polarityBRamp.setTargetValue(pB);
    const bool crossfading = polarityHold > 0;

    const double bb = blend, ab = 1.0 - blend;
    float g2 = 1.0f;
    if (s.loudnessMatch && stats.valid)
    {
        // Predicted energy of the mix: both cabs' scaled energies plus their signed cross term.
        // With equal energies of 1, unity levels and a blend of 0.5, uncorrelated cabs give 0.5
        // and a gain of 1.414, while identical cabs give 1 and no change. If the cabs cancel
        // completely, m is near zero and the gain stays at 1 rather than dividing by it.
        const double m =
            ab * ab * gA * gA * energyA + bb * bb * gB * gB * energyB + 2.0 * q * ab * bb * gA * gB * crossAB;
        if (m > 1e-12)
            g2 = static_cast<float>(std::clamp(std::sqrt(energyA / m), 0.25, 4.0));
    }
    matchSmoother.setTarget(g2, crossfading);

    float g1 = 1.0f;
    // Low-end compensation applies only when both cabs are in the mix with the same relative
    // polarity; otherwise the shelf gain returns to 1.
    if (q > 0 && blend > 0.0f && blend < 1.0f && stats.valid)
    {
        const double lm = ab * ab * gA * gA * lowA + bb * bb * gB * gB * lowB + 2.0 * q * ab * bb * gA * gB * lowAB;
        double sr = (double)gB * gB * lowB;
        double r = 1.0;
        if (s.loudnessMatch)
        {
            sr *= std::clamp(energyA / std::max(energyB * gB * gB, 1e-30), 1.0 / 16.0, 16.0);
            r = energyA / std::max((double)gA * gA * energyA, 1e-12);
        }
        // The goal is the stronger of the two cabs' own lows, each scaled to cab A's loudness when
        // matching is on. Dividing by g2 squared accounts for the match gain already applied ahead
        // of the shelf. With low energies of 1, no low correlation, g2 at 1 and an even blend, lm
        // is 0.5 and the gain is sqrt(2.07) = 1.44. The limits allow a boost of up to 6 dB and
        // never a cut.
        if (lm > 1e-12)
            g1 = static_cast<float>(
                std::clamp(std::sqrt(std::max(sr, (double)gA * gA * lowA * r) * 1.035 / (lm * g2 * g2)), 1.0, 2.0));
    }
    lowSmoother.setTarget(g1, crossfading);

    float g0 = 1.0f;
    if (stats.valid && bodyA > 1e-20)
    {
        const double hm = ab * ab * gA * gA * bodyA + bb * bb * gB * gB * bodyB + 2.0 * q * ab * bb * gA * gB * bodyAB;
        // Amplitude ratio of the matched blend to cab A alone over the body band. hm is computed
        // without the match gain, so g2 is multiplied in here: hm at a quarter of bodyA with g2 at
        // 2 gives 1.
        g0 = static_cast<float>(std::clamp(std::sqrt(std::max(hm, 0.0) / bodyA) * g2, 0.25, 4.0));
    }
    correctionRamp.setTargetValue(g0);

    panLeftRamp.setTargetValue(-std::clamp(s.cabBPan, -1.0f, 1.0f));
    panRightRamp.setTargetValue(std::clamp(s.cabBPan, -1.0f, 1.0f));
    panARamp.setTargetValue(std::clamp(s.cabAPan, -1.0f, 1.0f));
    stereoRamp.setTargetValue(s.stereo ? 1.0f : 0.0f);

    // Per sample: alignment, cab B's polarity, levels, crossover and pan, the match gains,
    // the fade of cab B and the powers the output's cab-match measurement reads.
    const int mask = (int)ringB.size() - 1;
    const float fadeStep = static_cast<float>(1.0 / (0.02 * rate));
    const float powerPole = static_cast<float>(std::exp(-1.0 / (1.5 * rate)));
    const float peakDecay = static_cast<float>(std::exp(-1.0 / (3.0 * rate)));
    const double shelfFrequency = std::min(300.0, 0.49 * rate);
    for (int i = 0; i < n; ++i)
    {
        // The rings are filled before anything is read and before left and right are overwritten,
        // so they hold cab A's unblended output. They are written even when no delay is in use,
        // which keeps the history ready for a change of alignment. All three share one write
        // position.
        ringA[0][(size_t)ringWrite] = left[i];
        ringA[1][(size_t)ringWrite] = right[i];
        ringB[(size_t)ringWrite] = b[i];
        const float a = alignRamp.getNextValue();
        const float aL = a < 0.0f ? readDelayed(ringA[0], ringWrite, -a) : left[i];
        const float aR = a < 0.0f ? readDelayed(ringA[1], ringWrite, -a) : right[i];
        const float bDelayed = a > 0.0f ? readDelayed(ringB, ringWrite, a) : b[i];
        ringWrite = (ringWrite + 1) & mask;

        const float v = polarityBRamp.getNextValue();
        const float w = (1.0f - v) / 2.0f;
        // Smoothstep from +1 to -1 that passes through zero at v = 0; v = 0.5 gives 0.6875. At the
        // ends v is used as it is, so the settled polarity is exact.
        const float polarityCurve = std::abs(v) >= 1.0f ? v : 1.0f - 2.0f * (3.0f * w * w - 2.0f * w * w * w);
        const float gBNow = levelBRamp.getNextValue(), gANow = levelARamp.getNextValue();
        const float blendNow = blendRamp.getNextValue(), dryNow = dryRamp.getNextValue();
        const float c = bDelayed * gBNow * polarityCurve * blendNow;
        // Both branches run in mono as well, so their memories are current when stereo fades in.
        const float lo = crossLow[0].lowPass(c), hi = crossLow[1].highPass(c);
        const float st = stereoRamp.getNextValue();
        const float panL = panLeftRamp.getNextValue(), panR = panRightRamp.getNextValue();
        const float panA = panARamp.getNextValue();
        // In mono this is just c. In full stereo it is lo + hi * (1 + pan), so a pan of 0.5 scales
        // the highs by 0.5 on the left and 1.5 on the right and leaves the lows equal on both
        // sides.
        const float bL = c + st * (lo + hi - c + panL * hi);
        const float bR = c + st * (lo + hi - c + panR * hi);
        const float aLeft = aL * dryNow * gANow * (1.0f - st * panA);
        const float aRight = aR * dryNow * gANow * (1.0f + st * panA);

        const float g2Now = matchSmoother.next(), g1Now = lowSmoother.next();
        // Redesigning the shelves costs far more than running them, so a moving gain is picked up
        // at most every 32 samples, and a settled one not at all.
        if ((i & 31) == 0 && std::abs(g1Now - designedLowGain) > 1e-4f)
        {
            // The shelf design takes the square root of the linear gain: a gain of 2 is 6.02 dB
            // and gives an amplitude of 1.414.
            const double amplitude = std::pow(10.0, 20.0 * std::log10(std::max(g1Now, 1e-6f)) / 40.0);
            for (auto& shelf : lowShelf)
                dsp::designCookbookLowShelf(shelf, rate, shelfFrequency, amplitude, dsp::shelfInvQ(amplitude, 0.8));
            designedLowGain = g1Now;
        }
        const float outL = lowShelf[0].processFloat((aLeft + bL) * g2Now);
        const float outR = lowShelf[1].processFloat((aRight + bR) * g2Now);

        // A switch of cab B takes 20 ms and can reverse midway, since the fade continues from its
        // present value.
        fadeB = std::clamp(fadeB + (s.cabBOn ? fadeStep : -fadeStep), 0.0f, 1.0f);
        const float f = (3.0f - 2.0f * fadeB) * fadeB * fadeB;
        const float dryL = left[i], dryR = right[i];
        left[i] = dryL + (outL - dryL) * f;
        right[i] = dryR + (outR - dryR) * f;
        // Follows the same fade as the audio, so the curve is exactly 1 wherever cab A is heard
        // alone.
        curveA[(size_t)i] = 1.0f + f * (correctionRamp.getNextValue() - 1.0f);

        if (fadeB > 0.0f && dryL * dryL + dryR * dryR > 2e-9f)
        {
            const double pa = (aLeft * aLeft + aRight * aRight) / 2.0;
            const double pm = (left[i] * left[i] + right[i] * right[i]) / 2.0;
            const double dl = (aLeft - bL) * g2Now, dr = (aRight - bR) * g2Now;
            powerA += (pa - powerA) * (1.0 - powerPole);
            powerBlend += (pm - powerBlend) * (1.0 - powerPole);
            powerDifference += ((dl * dl + dr * dr) / 2.0 - powerDifference) * (1.0 - powerPole);
            peakA = std::max(peakA * peakDecay, std::max(std::abs(aLeft), std::abs(aRight)));
            peakBlend = std::max(peakBlend * peakDecay, std::max(std::abs(left[i]), std::abs(right[i])));
        }
    }

    // A cab B faded out starts afresh when it comes back: rings, filters and powers cleared,
    // gains and alignment at their targets.
    if (fadeB <= 0.0f)
    {
        clearAll();
        cabB.resetSignal(); // its convolutions too: cab B is not fed again until it comes back
        alignRamp.setCurrentAndTargetValue(alignRamp.getTargetValue());
    }
    match.active = true;
    // Blocks that only play out the fade after cab B is switched off report an active stage
    // without a reference.
    match.hasRef = s.cabBOn;
    match.reference = 1.0f;
    return true;
}

} // namespace virn
