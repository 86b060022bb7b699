/*
 * Turns one input signal into a cabinet heard by two microphones. Each block runs every mic
 * through its convolution slots (m for the built-in IR, 2 + m for a user IR), a position shelf,
 * gain, polarity and an alignment delay, then crossfades between a mono blend and a panned stereo
 * pair with shared lows. prepare must come first, since it sizes the buffers and designs the
 * crossover; it holds cabLock, while process takes no lock of its own and picks up gains and the
 * user IR flag through atomics. Resting flags skip unheard work and clear old tails on return.
 */
#include "engines/cab/CabSim.h"

#include "dsp/filters/ShelfDesign.h"
#include "engines/cab/CabSimToneThread.h"
#include "engines/cab/SpeakerVoicing.h"
#include "engines/cab/ToneBaker.h"

#include <algorithm>
#include <cmath>

namespace virn
{

namespace
{
constexpr double twoPi = 6.283185307179586;

int rampSteps(double rate, double seconds) { return static_cast<int>(std::floor(rate * seconds)); }
} // namespace

CabSim::CabSim(std::shared_ptr<ConvolutionQueue> sharedLoader)
    : loader(sharedLoader != nullptr ? std::move(sharedLoader) : std::make_shared<ConvolutionQueue>())
{
    for (auto& s : slots)
        s = std::make_unique<Slot>();
}

CabSim::~CabSim()
{
    if (toneThread != nullptr)
    {
        // The flag goes up before the wake-up, so a worker roused from its wait finds it set.
        toneThread->signalThreadShouldExit();
        toneThread->notify();
        // Never by force: a killed worker would keep its locks and touch this object after it is
        // gone. A bake is bounded and the loop watches for exit, so the wait ends.
        toneThread->stopThread(-1);
        toneThread.reset();
    }
}

juce::AudioBuffer<float> CabSim::bakeTone(const juce::AudioBuffer<float>& ir, double rate, const MicTone& tone)
{
    // The virn:: qualifier is needed: unqualified, the name would find this member and call itself
    // without end.
    return virn::bakeTone(ir, rate, tone);
}

void CabSim::applySpeaker(std::vector<double>& ir, double rate, int from, int to)
{
    applySpeakerSwap(ir, rate, from, to);
}

IrInfo CabSim::getIrInfo(int mic) const
{
    // The record is copied while the lock is held and returned by value, so the caller keeps no
    // reference into shared state.
    const juce::SpinLock::ScopedLockType lock(irInfoLock);
    return irInfo[mic];
}

bool CabSim::isSwapping() const noexcept
{
    for (const auto& s : slots)
        if (s->isInHandOver())
            return true;
    return false;
}

int CabSim::builtCabType(int mic) const { return cabType[mic].load(); }

// The order matters: built-in IRs first, then user slots seeded from them, then the slots
// prepared. It resizes buffers that process uses without taking cabLock, so the two must not
// overlap.
void CabSim::prepare(double rate, int block)
{
    const juce::ScopedLock lock(cabLock);
    sampleRate = rate;
    maxBlock = std::max(block, 1);
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32)maxBlock, 1 };

    // The built-in IRs are built before the engines are prepared, so that preparing
    // installs them at once and the first blocks already play the cabinet.
    if (builtIrRate != sampleRate || cabType[0] < 0)
        for (int m = 0; m < 2; ++m)
            buildCabIr(m, std::max(cabType[0].load(), 0));
    for (int m = 0; m < 2; ++m)
    {
        // A user slot that has never had an IR starts on the built-in one, so that the first
        // user IR crossfades from the cabinet rather than from the dry signal.
        if (userIr[m].getNumSamples() == 0 && builtInIr[m].getNumSamples() > 0 && !slots[2 + m]->isInHandOver()
            && slots[2 + m]->currentIrSize(slots[2 + m]->activeEngine()) <= 1)
        {
            // The gain is baked into the copy because process scales the user path by the user
            // IR's own gain, not by builtInIrGain.
            juce::AudioBuffer<float> copy(builtInIr[m]);
            copy.applyGain(builtInIrGain[m].load());
            slots[2 + m]->installDirect(copy, builtIrRate);
        }
    }

    for (int m = 0; m < 2; ++m)
    {
        slots[m]->prepare(spec);
        slots[2 + m]->prepare(spec);
        // With -1 here and in positionSmoothed, process jumps straight to the first position it is
        // given and designs the shelf for it, instead of gliding from a stale one.
        lastPositionDesigned[m] = -1.0f;
        positionShelf[m].reset();
        micGain[m].reset(rampSteps(rate, 0.03));
        blendWeight[m].reset(rampSteps(rate, 0.03));
        positionSmoothed[m] = -1.0f;
        userIrGainRamp[m].reset(rampSteps(rate, 0.04));
        userIrGainRamp[m].setCurrentAndTargetValue(userIrGain[m].load());
        userIrMix[m].reset(rampSteps(rate, 0.04));
        userIrMix[m].setCurrentAndTargetValue(hasUserIr[m].load() ? 1.0f : 0.0f);
    }
    stereoAmount.reset(rampSteps(rate, 0.03));

    crossoverSections = 4;
    const double w = twoPi * 165.0 / rate, c = std::cos(w), sw = std::sin(w);
    // These are the two Q values of a fourth-order Butterworth filter. Used twice, they make
    // eighth-order Linkwitz-Riley low and high passes, each 6 dB down at 165 Hz and in phase with
    // the other, so lows and highs add back to a flat level. The side path uses the same high pass
    // to stay in phase with the mid highs.
    const double qs[4] = { 0.5411961, 1.30656296, 0.5411961, 1.30656296 };
    for (int j = 0; j < 4; ++j)
    {
        const double alpha = sw / (2.0 * qs[j]);
        const double a0 = 1.0 + alpha;
        Section lp, hp;
        lp.b0 = lp.b2 = static_cast<float>((1.0 - c) / 2.0 / a0);
        lp.b1 = static_cast<float>((1.0 - c) / a0);
        hp.b0 = hp.b2 = static_cast<float>((1.0 + c) / 2.0 / a0);
        hp.b1 = static_cast<float>(-(1.0 + c) / a0);
        lp.a1 = hp.a1 = static_cast<float>(-2.0 * c / a0);
        lp.a2 = hp.a2 = static_cast<float>((1.0 - alpha) / a0);
        lowLowPass[j] = lp;
        midHighPass[j] = hp;
        sideHighPass[j] = hp;
    }
    powerLeft = powerRight = 0.0f;
    balance = 1.0f;

    for (int m = 0; m < 2; ++m)
    {
        // Mic 1 starts hard left and mic 2 hard right: p = -1 gives left 1 and right 0. The law is
        // linear, so a mic's two gains add up to 1.
        const float p = m == 0 ? -1.0f : 1.0f;
        panLeft[m].reset(rampSteps(rate, 0.03));
        panLeft[m].setCurrentAndTargetValue((1.0f - p) / 2.0f);
        panRight[m].reset(rampSteps(rate, 0.03));
        panRight[m].setCurrentAndTargetValue((1.0f + p) / 2.0f);
        polarity[m].reset(rampSteps(rate, 0.02));
        polarity[m].setCurrentAndTargetValue(1.0f);
        alignDelay[m].reset(rampSteps(rate, 0.05));
        alignDelay[m].setCurrentAndTargetValue(0.0f);
        // A power-of-two length lets process wrap indices with a mask. At 48000 Hz the length must
        // exceed 792 + 7 = 799, so the ring holds 1024 samples.
        int length = 1;
        while (length <= static_cast<int>(0.0165 * rate) + 7)
            length <<= 1;
        alignRing[m].assign((size_t)length, 0.0f);
        alignWrite[m] = 0;
        alignRingDirty[m] = false;
    }

    // Channel 0 is scratch for the mic in hand; channels 1 and 2 keep the two mics' results until
    // they are mixed.
    work.setSize(3, maxBlock, false, false, true);
    userScratch.setSize(1, maxBlock, false, false, true);
}

// Clears filter, delay and balance memory but leaves coefficients and ramps as they are.
// alignWrite may stay put, because every starting point in a ring of zeros is the same.
void CabSim::resetSignal() noexcept
{
    for (auto& s : slots)
        s->resetSignal();
    for (int m = 0; m < 2; ++m)
    {
        positionShelf[m].reset();
        std::fill(alignRing[m].begin(), alignRing[m].end(), 0.0f);
        alignRingDirty[m] = false;
    }
    for (auto* bank : { lowLowPass, midHighPass, sideHighPass })
        for (int j = 0; j < 4; ++j)
            bank[j].s1 = bank[j].s2 = 0.0f;
    powerLeft = powerRight = 0.0f;
    balance = 1.0f;
}

void CabSim::designPositionShelf(int mic, float position) noexcept
{
    // Position 0 gives +1.5 dB of treble, 0.15 gives 0 dB and 1 gives -8.5 dB.
    const double gainDb = 1.5 - 10.0 * position;
    const double a = std::pow(10.0, gainDb / 40.0);
    const double fc = std::min(2200.0, 0.49 * sampleRate);
    // This is the root in the well-known cookbook shelf formula for a slope of 0.8, as 1 / 0.8 - 1
    // = 0.25.
    const double k = std::sqrt((a + 1.0 / a) * 0.25 + 2.0);
    dsp::designHighShelf(positionShelf[mic], sampleRate, fc, a, k,
                         std::abs(gainDb) > 1e-6 && sampleRate / 24.0 <= 2200.0);
}

// left is both input and output, and is overwritten only in the last loop, after both mics have
// read it. right is output alone: its incoming samples are never read, and it may be null, which
// steers the result to the mono blend.
void CabSim::process(float* left, float* right, int numSamples, const CabBlockSettings& settings) noexcept
{
    // A block longer than prepare allowed for does not fit the work buffers, and growing them here
    // would allocate during audio processing; it is counted and left unchanged.
    if (numSamples > work.getNumSamples())
    {
        shortBlocks.fetch_add(1);
        return;
    }
    const MicMixSettings& mix = settings.mix;
    const bool* const micOn = settings.micOn;
    const float* const levelDb = settings.levelDb;
    const float* const position = settings.position;
    const bool* const useUserIr = settings.useUserIr;
    const float blend = settings.blend;
    const bool stereo = settings.stereo;
    const int n = numSamples;

    // Both mics have full weight at the centre and one falls off towards each end; dividing by the
    // sum makes the weights add up to 1. A blend of 0.25 gives a = 0.5 and b = 1, so mic 1 gets
    // 0.667 and mic 2 gets 0.333.
    const float a = std::clamp(2.0f * blend, 0.0f, 1.0f);
    const float b = std::clamp(2.0f * (1.0f - blend), 0.0f, 1.0f);
    const float sum = a + b;
    blendWeight[0].setTargetValue(sum > 1e-6f ? b / sum : b);
    blendWeight[1].setTargetValue(sum > 1e-6f ? a / sum : a);
    const float stereoTarget = stereo && right != nullptr ? 1.0f : 0.0f;
    // The stereo crossover stood still while the cab played mono, holding what rang when it
    // stopped: that is long past, and comes back as silence.
    if (stereoTarget > 0.0f && !stereoAmount.isSmoothing() && stereoAmount.getCurrentValue() <= 0.0f)
        for (auto* bank : { lowLowPass, midHighPass, sideHighPass })
            for (int j = 0; j < 4; ++j)
                bank[j].s1 = bank[j].s2 = 0.0f;
    stereoAmount.setTargetValue(stereoTarget);

    float* scratch = work.getWritePointer(0);
    const int chunk = 16;
    // One step of a 20 ms exponential glide, taken every 16 samples: about 0.0165 at 48000 Hz.
    const float positionCoefficient = 1.0f - static_cast<float>(std::exp(-16.0 / (0.02 * sampleRate)));

    for (int m = 0; m < 2; ++m)
    {
        float* out = work.getWritePointer(1 + m);
        const bool userLoaded = hasUserIr[m].load(std::memory_order_relaxed);
        userIrMix[m].setTargetValue(userLoaded && useUserIr[m] ? 1.0f : 0.0f);
        micGain[m].setTargetValue(micOn[m] ? std::pow(10.0f, levelDb[m] / 20.0f) : 0.0f);
        // The shortcut waits for the gain ramp to end, so that switching a mic off fades out
        // instead of clicking.
        if (!micOn[m] && !micGain[m].isSmoothing())
        {
            std::fill(out, out + n, 0.0f);
            micResting[m] = true;
            // A silent mic still lets its hand-overs and loads finish on silence, so that a
            // tone or IR change made while it is off neither stalls nor blocks later bakes.
            for (int which : { m, 2 + m })
                if (slots[which]->hasPendingWork())
                {
                    std::fill(scratch, scratch + n, 0.0f);
                    slots[which]->process(scratch, n);
                }
            continue;
        }

        if (micResting[m])
        {
            // A mic switched off stopped with what it was hearing then; it comes back from silence.
            micResting[m] = false;
            slots[m]->resetSignal();
            slots[2 + m]->resetSignal();
            positionShelf[m].reset();
        }
        std::copy(left, left + n, scratch);
        userIrGainRamp[m].setTargetValue(userIrGain[m].load(std::memory_order_relaxed));
        const float builtGain = builtInIrGain[m].load(std::memory_order_relaxed);
        // A loaded user IR keeps convolving even when it is not selected, so choosing it fades
        // into a convolution that already holds the recent input. The other two tests keep it
        // running until its fade-out is over.
        if (userLoaded || userIrMix[m].isSmoothing() || userIrMix[m].getCurrentValue() > 0.0f)
        {
            float* user = userScratch.getWritePointer(0);
            std::copy(left, left + n, user);
            slots[2 + m]->process(user, n);
            // While the user IR alone is heard the built-in convolution would be multiplied by
            // zero: it rests, and starts again from silence under the 40 ms fade back to it.
            const bool builtInHeard = userIrMix[m].isSmoothing() || userIrMix[m].getCurrentValue() < 1.0f;
            if (builtInHeard || slots[m]->hasPendingWork())
            {
                if (builtInResting[m])
                {
                    slots[m]->resetSignal();
                    builtInResting[m] = false;
                }
                slots[m]->process(scratch, n);
                for (int i = 0; i < n; ++i)
                {
                    const float g = userIrMix[m].getNextValue();
                    const float u = userIrGainRamp[m].getNextValue();
                    scratch[i] = user[i] * u * g + scratch[i] * builtGain * (1.0f - g);
                }
            }
            else
            {
                builtInResting[m] = true;
                for (int i = 0; i < n; ++i)
                    scratch[i] = user[i] * userIrGainRamp[m].getNextValue();
            }
        }
        else
        {
            slots[m]->process(scratch, n);
            juce::FloatVectorOperations::multiply(scratch, builtGain, n);
        }

        if (positionSmoothed[m] < 0.0f)
            positionSmoothed[m] = position[m];
        for (int start = 0; start < n; start += chunk)
        {
            // The shelf is redesigned at most once per chunk, which spares a full filter design on
            // each sample while the position glides.
            const int end = std::min(start + chunk, n);
            if (positionSmoothed[m] != position[m])
            {
                // A chunk cut short by the end of the block moves the glide by its own length,
                // so that the glide takes 20 ms whatever blocks the host plays.
                const float k = end - start == chunk
                                    ? positionCoefficient
                                    : 1.0f - static_cast<float>(std::exp(-(end - start) / (0.02 * sampleRate)));
                positionSmoothed[m] += (position[m] - positionSmoothed[m]) * k;
                // An exponential glide nears its target without landing on it; this snap ends it,
                // and with it the redesign in every chunk.
                if (std::abs(positionSmoothed[m] - position[m]) < 1e-4f)
                    positionSmoothed[m] = position[m];
            }
            if (positionSmoothed[m] != lastPositionDesigned[m])
            {
                designPositionShelf(m, positionSmoothed[m]);
                lastPositionDesigned[m] = positionSmoothed[m];
            }
            for (int i = start; i < end; ++i)
                out[i] = static_cast<float>(positionShelf[m].process(scratch[i])) * micGain[m].getNextValue();
        }

        // A flip ramps through zero over 20 ms to avoid a jump in the signal; once settled at -1,
        // a plain negation is enough.
        polarity[m].setTargetValue(mix.invert[m] ? -1.0f : 1.0f);
        if (polarity[m].isSmoothing())
        {
            for (int i = 0; i < n; ++i)
                out[i] *= polarity[m].getNextValue();
        }
        else if (polarity[m].getCurrentValue() < 0.0f)
            juce::FloatVectorOperations::negate(out, out, n);
    }

    // Time alignment: the earlier mic gets no delay.
    float offset[2];
    for (int m = 0; m < 2; ++m)
    {
        offset[m] = std::clamp(mix.alignMs[m], -2.0f, 2.0f);
        if (std::abs(offset[m]) < 0.001f)
            offset[m] = 0.0f;
    }
    // Path differences matter only when both mics are heard. Distances of 1.0 and 1.5 ms with no
    // manual offset give offsets of 0 and 0.5 ms, which at 48000 Hz delays mic 2 by 24 samples.
    if (!mix.timeAligned && micOn[0] && micOn[1])
    {
        const float d0 = std::max(mix.distanceMs[0], 0.0f), d1 = std::max(mix.distanceMs[1], 0.0f);
        const float nearest = std::min(d0, d1);
        if (d0 - nearest > 0.0f)
            offset[0] += d0 - nearest;
        if (d1 - nearest > 0.0f)
            offset[1] += d1 - nearest;
    }
    // Subtracting the smaller offset turns a negative one into a delay of the other mic: -1 and 0
    // ms become 0 and 1 ms, so no future samples are needed.
    const float earliest = std::min(offset[0], offset[1]);
    for (int m = 0; m < 2; ++m)
    {
        alignDelay[m].setTargetValue(static_cast<float>((offset[m] - earliest) * 0.001 * sampleRate));
        float* out = work.getWritePointer(1 + m);
        auto& ring = alignRing[m];
        const int length = (int)ring.size();
        const int mask = length - 1;
        int w = alignWrite[m];
        if (alignDelay[m].isSmoothing() || alignDelay[m].getCurrentValue() > 0.0f)
        {
            alignRingDirty[m] = true;
            for (int i = 0; i < n; ++i)
            {
                // The sample is stored before the read, so a delay of 0 returns the current one.
                // The clamp keeps the oldest tap, whole + 2 samples back, inside the ring.
                ring[(size_t)w] = out[i];
                const float d = std::clamp(alignDelay[m].getNextValue(), 0.0f, static_cast<float>(length - 4));
                const int whole = static_cast<int>(d);
                const float f = d - whole;
                float y;
                if (f == 0.0f)
                    y = ring[(size_t)((w - whole) & mask)];
                else if (whole == 0)
                    y = (1.0f - f) * ring[(size_t)w] + f * ring[(size_t)((w - 1) & mask)];
                else
                {
                    // Four-point Lagrange interpolation between t1 and t2. At f = 0.5 the weights
                    // of t0 to t3 are -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1. With
                    // whole at 0, t0 would lie in the future, hence the linear case above.
                    const float t0 = ring[(size_t)((w - whole + 1) & mask)];
                    const float t1 = ring[(size_t)((w - whole) & mask)];
                    const float t2 = ring[(size_t)((w - whole - 1) & mask)];
                    const float t3 = ring[(size_t)((w - whole - 2) & mask)];
                    y = t1 * (f + 1) * (f - 1) * (f - 2) / 2 - t0 * f * (f - 1) * (f - 2) / 6
                        - t2 * f * (f + 1) * (f - 2) / 2 + t3 * f * (f + 1) * (f - 1) / 6;
                }
                out[i] = y;
                w = (w + 1) & mask;
            }
        }
        else
        {
            // Cleared once when the delay has settled at zero. The ring still records from here
            // on, so that a delay starting later finds the latest samples behind the write point.
            if (alignRingDirty[m])
            {
                std::fill(ring.begin(), ring.end(), 0.0f);
                alignRingDirty[m] = false;
            }
            for (int i = 0; i < n; ++i)
            {
                ring[(size_t)w] = out[i];
                w = (w + 1) & mask;
            }
        }
        alignWrite[m] = w;
    }

    for (int m = 0; m < 2; ++m)
    {
        const float p = std::clamp(mix.pan[m], -1.0f, 1.0f);
        panLeft[m].setTargetValue((1.0f - p) / 2.0f);
        panRight[m].setTargetValue((1.0f + p) / 2.0f);
    }
    // With both pans settled at their outer ends the pan matrix is the identity, so the mics pass
    // straight through and the ramps, being at rest, need no stepping.
    const bool hardPanned = !panLeft[0].isSmoothing() && !panLeft[1].isSmoothing() && !panRight[0].isSmoothing()
                            && !panRight[1].isSmoothing() && panLeft[0].getCurrentValue() == 1.0f
                            && panRight[1].getCurrentValue() == 1.0f;
    const bool stereoActive = right != nullptr && (stereoAmount.isSmoothing() || stereoAmount.getCurrentValue() > 0.0f);
    // The gains are read after the mic loop, so this reflects the end of the block. The threshold
    // is -60 dB.
    const bool bothOn = micGain[0].getCurrentValue() > 0.001f && micGain[1].getCurrentValue() > 0.001f;
    const float k = static_cast<float>(std::exp(-1.0 / (1.5 * sampleRate)));
    const float* m1 = work.getReadPointer(1);
    const float* m2 = work.getReadPointer(2);

    // The crossover's three cascades (lows, mid highs, side highs) step together in the lanes of
    // one vector: the same products and sums per lane as a section's own, a third of the chain.
    typedef float Lanes __attribute__((vector_size(16)));
    Lanes cb0[4], cb1[4], cb2[4], ca1[4], ca2[4], cs1[4], cs2[4];
    for (int j = 0; j < 4; ++j)
    {
        const Section* sections[3] = { &lowLowPass[j], &midHighPass[j], &sideHighPass[j] };
        for (int lane = 0; lane < 3; ++lane)
        {
            cb0[j][lane] = sections[lane]->b0;
            cb1[j][lane] = sections[lane]->b1;
            cb2[j][lane] = sections[lane]->b2;
            ca1[j][lane] = sections[lane]->a1;
            ca2[j][lane] = sections[lane]->a2;
            cs1[j][lane] = sections[lane]->s1;
            cs2[j][lane] = sections[lane]->s2;
        }
        // Three cascades leave one lane spare; it is zeroed so that it does not compute on
        // indeterminate values.
        cb0[j][3] = cb1[j][3] = cb2[j][3] = ca1[j][3] = ca2[j][3] = cs1[j][3] = cs2[j][3] = 0.0f;
    }
    const int sections = crossoverSections;

    for (int i = 0; i < n; ++i)
    {
        const float w1 = blendWeight[0].getNextValue(), w2 = blendWeight[1].getNextValue();
        const float st = stereoAmount.getNextValue();
        float l, r;
        if (hardPanned)
        {
            l = m1[i];
            r = m2[i];
        }
        else
        {
            const float pl0 = panLeft[0].getNextValue(), pl1 = panLeft[1].getNextValue();
            const float pr0 = panRight[0].getNextValue(), pr1 = panRight[1].getNextValue();
            l = m1[i] * pl0 + m2[i] * pl1;
            r = m1[i] * pr0 + m2[i] * pr1;
        }
        if (stereoActive)
        {
            if (bothOn)
            {
                // Running mean powers with a time constant of 1.5 s. They stand still unless both
                // mics are on, so a muted mic does not drag the balance.
                powerLeft += (l * l - powerLeft) * (1.0f - k);
                powerRight += (r * r - powerRight) * (1.0f - k);
                if (powerLeft > 1e-10f && powerRight > 1e-10f)
                {
                    // balance multiplies left and divides right, so each side takes half of the
                    // level difference, hence the fourth root of a power ratio. If right has 16
                    // times the power, t is 2: left doubles, right halves, and they meet. The
                    // floors above avoid dividing by near silence.
                    const float t = std::clamp(std::sqrt(std::sqrt(powerRight / powerLeft)), 0.5f, 2.0f);
                    balance += (t - balance) * 0.0002f;
                }
            }
            else
                balance += (1.0f - balance) * 0.0002f;
            const float mid = (l * balance + r / balance) / 2.0f;
            const float side = (l * balance - r / balance) / 2.0f;
            // The lows go equally to both outputs, so bass stays centred. Taking them from mic 1
            // alone avoids cancellation between the mics; with one mic off, the mid is used
            // instead.
            const float lowIn = (lowsFromMic1 && bothOn) ? balance * m1[i] : mid;
            Lanes v = { lowIn, mid, side, 0.0f };
            for (int j = 0; j < sections; ++j)
            {
                // Transposed direct form II: y needs the old s1, and the new s1 needs the old s2,
                // so these three lines must keep their order.
                const Lanes y = cb0[j] * v + cs1[j];
                cs1[j] = cb1[j] * v - ca1[j] * y + cs2[j];
                cs2[j] = cb2[j] * v - ca2[j] * y;
                v = y;
            }
            const float low = v[0], highMid = v[1], highSide = v[2];
            l = low + highMid + highSide;
            r = low + highMid - highSide;
        }
        // The mono blend is computed for each sample even in stereo, so that st can fade between
        // the two; at st = 0 both outputs are exactly mono.
        const float mono = m1[i] * w1 + m2[i] * w2;
        left[i] = (l - mono) * st + mono;
        if (right != nullptr)
            right[i] = (r - mono) * st + mono;
    }

    for (int j = 0; j < 4; ++j)
    {
        Section* sectionsOut[3] = { &lowLowPass[j], &midHighPass[j], &sideHighPass[j] };
        for (int lane = 0; lane < 3; ++lane)
        {
            sectionsOut[lane]->s1 = cs1[j][lane];
            sectionsOut[lane]->s2 = cs2[j][lane];
        }
    }
    if (stereoActive)
    {
        for (auto* bank : { lowLowPass, midHighPass, sideHighPass })
            for (int j = 0; j < 4; ++j)
            {
                // Decaying states would otherwise sink into denormal numbers, which many
                // processors handle very slowly. Without an active crossover the states have not
                // changed, so the check is skipped.
                if (std::abs(bank[j].s1) < 1e-20f)
                    bank[j].s1 = 0.0f;
                if (std::abs(bank[j].s2) < 1e-20f)
                    bank[j].s2 = 0.0f;
            }
    }
}

} // namespace virn
