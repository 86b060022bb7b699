/*
 * Mutes a channel between notes by multiplying each sample with a gain that glides towards a
 * target chosen from the signal's power. Envelopes hold squared samples, so dB levels are turned
 * into powers before the sample loop and compared directly. The trackers learn from the signal
 * before the gain is applied, and their floors set the levels of the next call or piece, so
 * detection, gain and learning form a loop. TRACK goes through levels, envelopes, onset check,
 * target, gain and trackers, in that order. State carries over between calls, so blocks must
 * arrive in sequence, after prepare.
 */
#include "dsp/InputGate.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
// Converts dB to power, not amplitude: -20 dB gives 0.01, to be compared with squared samples.
float power(float db) noexcept { return std::pow(10.0f, db / 10.0f); }

// One-pole coefficient whose remaining distance falls to 1/e after the given time; 1 ms at 48 kHz
// gives exp(-1/48), about 0.979.
float smoothing(double seconds, double rate) noexcept { return static_cast<float>(std::exp(-1.0 / (seconds * rate))); }

float cascade(Biquad* pair, float x) noexcept
{
    const float mid = pair[0].processFloat(x);
    return pair[1].processFloat(mid);
}

void designPair(Biquad* pair, double rate, double nominalHz) noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        designHighPass(pair[i], rate, nominalHz, butterworthQ);
        pair[i].reset();
    }
}
} // namespace

// ---------------------------------------------------------------- classic

void InputGate::Classic::reset(double sampleRate) noexcept
{
    rate = sampleRate;
    env = 0.0f;
    gain = 1.0f;
    hold = 0.0f;
    aboveCount = 0.0f;
    tracker.reset(sampleRate);
}

// Puts the open level 9 dB over the learned floor, but never below the threshold. With a threshold
// of -60 and a floor of -40, the wanted -31 is limited to -36 when the floor is no more than 3 dB
// below its reference, otherwise to -48.
float InputGate::Classic::openLevelDb(float thr) const noexcept
{
    const float floorDb = tracker.floor;
    if (!NoiseFloorTracker::known(floorDb))
        return thr;
    const float span =
        NoiseFloorTracker::known(tracker.reference) && floorDb >= tracker.reference - 3.0f ? 24.0f : 12.0f;
    return std::clamp(floorDb + 9.0f, thr, thr + span);
}

void InputGate::Classic::process(float* samples, int n, float thr) noexcept
{
    const float g = openLevelDb(thr);
    // Closing 6 dB below the open level gives hysteresis, so a level hovering around one value
    // does not chatter.
    const float openP = power(g), closeP = power(g - 6.0f), instantP = power(g + 24.0f);
    const float cEnv = smoothing(0.005, rate), cAttack = smoothing(0.001, rate), cRelease = smoothing(0.08, rate);
    const float holdLength = static_cast<float>(0.03 * rate);
    const float countLimit = static_cast<float>(0.002 * rate);

    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        env = cEnv * env + (1.0f - cEnv) * x * x;
        // One sample at or below the open level restarts the count, so opening this way takes 2 ms
        // without a break, 96 samples at 48 kHz.
        aboveCount = env > openP ? aboveCount + 1.0f : 0.0f;

        float target;
        if (env > instantP || aboveCount >= countLimit)
        {
            hold = holdLength;
            target = 1.0f;
        }
        else if (env < closeP && hold <= 0.0f)
        {
            target = 0.0f;
        }
        else
        {
            // Between the levels, or while hold lasts, the gate stays on the side of 0.5 it is
            // already on. Hold runs down here and is refilled only by a fresh opening.
            hold -= 1.0f;
            target = gain > 0.5f ? 1.0f : 0.0f;
        }

        const float coef = target > gain ? cAttack : cRelease;
        gain = gain * coef + target * (1.0f - coef);
        if (gain < 1e-6f)
            gain = 0.0f;

        tracker.update(x, gain < 0.01f, true);
        samples[i] = gain * x;
    }
}

// ---------------------------------------------------------------- TRACK

void InputGate::Track::prepare(double sampleRate) noexcept
{
    rate = sampleRate;
    // Both cutoffs are capped just below half the sample rate, where a digital high-pass can still
    // be designed.
    designPair(lowCut, sampleRate, std::min(150.0, 0.49 * sampleRate));
    designPair(highCut, sampleRate, std::min(1500.0, 0.49 * sampleRate));
    resetRunningState(sampleRate);
    bodyTracker.reset(sampleRate);
    rawTracker.reset(sampleRate);
    highTracker.reset(sampleRate);
}

void InputGate::Track::resetRunningState(double sampleRate) noexcept
{
    rate = sampleRate;
    for (auto& s : lowCut)
        s.reset();
    for (auto& s : highCut)
        s.reset();
    fastEnv = slowEnv = rawEnv = 0.0f;
    gain = 0.0f;
    hold = 0.0f;
    aboveCount = 0.0f;
    std::fill(std::begin(history), std::end(history), 0.0f);
    historyPos = 0;
    // At 48 kHz the history spans 144 samples and the two measuring spans end at 12 and 24. The
    // clamp keeps the ring inside its array at very high rates.
    historyLength = std::clamp(static_cast<int>(0.003 * sampleRate), 1, maxHistory);
    attackHold = false;
    armBody = armRaw = true;
    measuring = rawOnly = false;
    measureCount = 0;
    shortSpan = std::max(1, static_cast<int>(0.00025 * sampleRate));
    longSpan = 2 * shortSpan;
    peakRaw = sumRaw = peakBody = sumBody = 0.0f;
    savedTarget = 0.0f;
    attackTime = 0.0f;
    closing = false;
    closingTarget = 0.0f;
    lowCount = 0.0f;
    rawPeak = rawSlow = 0.0f;
    // A huge start value makes the last opening count as long past. These float counters stop
    // growing once adding 1 no longer changes them, at 16777216 when counted from zero, far above
    // the limits they are compared with.
    sinceOpen = sinceFull = 1e9f;
    highEnv = inputEnv50 = 0.0f;
    sampleCounter = 0;
    release = smoothing(0.3, sampleRate);
}

// Cuts the block at multiples of 64 in the running sample count, so levels are recomputed at the
// same stream positions whatever the block size. With the counter at 40, 100 samples become pieces
// of 24, 64 and 12.
void InputGate::Track::process(float* samples, int n, float thr) noexcept
{
    int done = 0;
    while (done < n)
    {
        const int toGrid = 64 - static_cast<int>(sampleCounter % 64);
        const int piece = std::min(toGrid, n - done);
        processPiece(samples + done, piece, thr);
        sampleCounter += piece;
        done += piece;
    }
}

void InputGate::Track::processPiece(float* samples, int n, float thr) noexcept
{
    using NFT = NoiseFloorTracker;
    bodyTracker.threshold = rawTracker.threshold = thr - 10.0f;

    if (sinceOpen > 1.5 * rate && gain < 0.01f)
    {
        // A floor becomes the reference only after 1.5 s without an opening and with the gate
        // shut. Later floors count as confirmed if they are no more than 3 dB below it.
        if (NFT::known(bodyTracker.floor))
            bodyTracker.reference = bodyTracker.floor;
        if (NFT::known(rawTracker.floor))
            rawTracker.reference = rawTracker.floor;
    }
    const float f1 = bodyTracker.floor, r1 = bodyTracker.reference;
    const float f2 = rawTracker.floor, r2 = rawTracker.reference;
    const float f3 = highTracker.floor;
    const bool f1Known = NFT::known(f1), f2Known = NFT::known(f2);
    const bool bodyConfirmed = NFT::known(r1) && f1 >= r1 - 3.0f;
    const bool rawConfirmed = NFT::known(r2) && f2 >= r2 - 3.0f;

    const bool recent = sinceOpen <= 1.5 * rate;
    const bool hissy = NFT::known(f3) && f3 >= f1 - 8.0f;

    // Within 1.5 s of an opening, an unconfirmed floor may lift the level by 12 dB at most, which
    // limits what a fading note mistaken for noise can do.
    const float cap = !recent || bodyConfirmed ? thr + 24.0f : thr + 12.0f;
    float g = std::clamp(f1 + 12.0f, thr, cap);
    // Confirmed hiss may exceed that cap, up to -30 dB: threshold -60 and floor -40 move g from
    // -36 to -30.
    if (hissy && bodyConfirmed)
        g = std::max(g, std::min(f1 + 12.0f, -30.0f));

    float h;
    if (f2 + 12.0f >= thr - 6.0f)
    {
        const float span = !recent || rawConfirmed ? 24.0f : 12.0f;
        h = std::clamp(f2 + 5.0f, thr - 6.0f, thr - 6.0f + span);
    }
    else
    {
        // For a low floor the margin slides from 6 to 12 dB. With threshold -60 and f2 at -85, s
        // is 8.5 and h becomes -76.5.
        const float s = std::clamp((f2 - (thr - 30.0f)) / 2.0f + 6.0f, 6.0f, 12.0f);
        h = std::max(thr - 36.0f, f2 + s);
    }
    if (hissy && rawConfirmed)
        h = std::max(h, std::min(f2 + 5.0f, -36.0f));

    const float openP = power(g);
    const float closeP = power(g - 6.0f);
    // Until the body floor is known, these levels use wider distances from the threshold, so only
    // a clearly louder signal opens the gate.
    const float hardP = f1Known ? power(g + 24.0f) : power(thr + 36.0f);
    const float rearmBodyP = f1Known ? power(g) : power(thr + 12.0f);
    const float onsetBodyP = f1Known ? power(g + 6.0f) : power(thr + 24.0f);
    // While closing, the counted level sits 6 dB higher, so a fading tail does not easily reopen
    // the gate.
    const float countP = f1Known ? (closing ? power(g + 6.0f) : openP) : power(thr + 18.0f);
    const float rawOnsetDb = f2Known ? std::max(f2 + 24.0f, thr + 6.0f) : thr + 24.0f;
    const float rawOnsetP = power(rawOnsetDb);
    const float rearmRawP = power(rawOnsetDb - 12.0f);
    const float rawQuietP = f2Known ? power(std::min(f2 + 16.0f, thr + 6.0f)) : power(thr + 6.0f);
    const float rawLowP = f2Known ? power(std::min(f2 + 6.0f, h)) : power(h);
    const float rawOpenP = power(h);

    const float holdSpan = static_cast<float>(0.15 * rate);
    const float countLimit = static_cast<float>(g >= thr + 12.0f ? rate * 0.004 : rate * 0.002);
    const float closeLimit = static_cast<float>(0.3 * rate);
    const float longLimit = static_cast<float>(4.0 * rate);
    const float attackMinimum = static_cast<float>(0.008 * rate);

    const float c0_3 = smoothing(0.0003, rate), c0_8 = smoothing(0.0008, rate), c1 = smoothing(0.001, rate);
    const float c2 = smoothing(0.002, rate), c5 = smoothing(0.005, rate), c6 = smoothing(0.006, rate);
    const float c10 = smoothing(0.010, rate), c50 = smoothing(0.050, rate), c120 = smoothing(0.120, rate);
    const float c200 = smoothing(0.200, rate), c300 = smoothing(0.300, rate);
    // An amplitude gain, 10^(-36/20), unlike the powers above.
    constexpr float minus36dB = 0.015848929f;

    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float v = x * x;

        const float y = cascade(lowCut, x);
        const float bx = y * y;
        fastEnv = c1 * fastEnv + (1.0f - c1) * bx;
        {
            const float c = bx > slowEnv ? c5 : c120;
            slowEnv = c * slowEnv + (1.0f - c) * bx;
        }
        rawEnv = c10 * rawEnv + (1.0f - c10) * v;
        {
            const float c = rawEnv > rawPeak ? c5 : c120;
            rawPeak = c * rawPeak + (1.0f - c) * rawEnv;
        }
        rawSlow = c2 * rawSlow + (1.0f - c2) * v;

        lowCount = closing && rawEnv < rawLowP ? lowCount + 1.0f : 0.0f;
        aboveCount = fastEnv > countP ? aboveCount + 1.0f : 0.0f;

        // The slot about to be overwritten holds the envelope from historyLength samples ago,
        // about 3 ms, so it must be read first.
        const float old = history[historyPos];
        history[historyPos] = fastEnv;
        historyPos = (historyPos + 1) % historyLength;

        if (fastEnv < rearmBodyP)
            armBody = true;
        if (rawSlow < rearmRawP)
            armRaw = true;

        // An onset is one strong sample, or a rise of more than 6 dB (4 times the power) within
        // the history span. Arming stops one note from triggering repeatedly.
        const bool bodyOnset = armBody && (bx > onsetBodyP || (fastEnv > rearmBodyP && fastEnv > 4.0f * old));
        const bool rawOnset = v > rawOnsetP;

        bool attack = false;
        if (!attackHold && !measuring)
        {
            const bool r = rawOnset && armRaw;
            if ((bodyOnset || r) && (gain < 0.5f || closing))
            {
                rawOnly = r && !bodyOnset;
                armBody = armRaw = false;
                measuring = true;
                peakRaw = v;
                sumRaw = 0.0f;
                peakBody = bx;
                sumBody = 0.0f;
                measureCount = 0;
            }
        }
        if (measuring)
        {
            if (measureCount < shortSpan)
            {
                peakRaw = std::max(peakRaw, v);
                peakBody = std::max(peakBody, bx);
            }
            else
            {
                sumRaw += v;
                sumBody += bx;
            }
            if (++measureCount >= longSpan)
            {
                measuring = false;
                const float k = static_cast<float>(longSpan - shortSpan);
                // The mean power of the second span must reach about -9 dB of the peak in the
                // first. A one-sample click leaves almost nothing there and is rejected, which
                // rearms both detectors; a pick passes after 0.5 ms.
                const bool confirmed = sumRaw / k >= 0.126f * peakRaw
                                       && (rawOnly || sumBody / k > rearmBodyP || sumBody / k >= 0.126f * peakBody)
                                       && (gain < 0.5f || closing);
                if (confirmed)
                    attack = true;
                else
                    armBody = armRaw = true;
            }
        }

        sinceOpen += 1.0f;
        sinceFull += 1.0f;
        attackTime = attackHold ? attackTime + 1.0f : 0.0f;

        // The raw signal must be quiet too, unless the body has dropped 24 dB below its slow
        // envelope and the raw level has collapsed with it.
        const bool quietNow =
            fastEnv < closeP
            && (rawEnv < rawOpenP || (fastEnv < slowEnv / 256.0f && rawSlow < rawQuietP && rawEnv < rawPeak / 16.0f));
        const bool choke = fastEnv < slowEnv / 16.0f && rawSlow < rawQuietP && rawEnv < rawPeak / 16.0f;

        float target;
        // The branches run in priority order: sure opening first, then pick attack, hold, and
        // closing. Reordering them changes which state wins.
        if (fastEnv > hardP || aboveCount >= countLimit)
        {
            hold = holdSpan;
            release = c200;
            closing = false;
            sinceOpen = 0.0f;
            attackHold = false;
            target = 1.0f;
        }
        else if (attack)
        {
            // Remembers where the gain was heading, so an attack that does not last can return
            // there.
            if (!attackHold)
                savedTarget = closing ? closingTarget : (gain > 0.5f ? 1.0f : 0.0f);
            release = c200;
            closing = false;
            sinceOpen = 0.0f;
            attackHold = true;
            target = 1.0f;
        }
        else if (attackHold && !quietNow && (aboveCount > 0.0f || attackTime < attackMinimum))
        {
            target = 1.0f;
        }
        else if (attackHold)
        {
            // The attack faded before the level count confirmed it, so the gain drops back
            // quickly, in 6 ms.
            attackHold = false;
            closing = true;
            closingTarget = savedTarget;
            release = c6;
            hold = 0.0f;
            target = savedTarget;
        }
        else if (!quietNow && !closing && (gain > 0.5f || hold > 0.0f))
        {
            hold = holdSpan;
            target = 1.0f;
        }
        else if (hold > 0.0f && !(fastEnv < closeP && choke))
        {
            // Hold counts down only in quiet, and a choke skips what is left of it.
            hold -= 1.0f;
            target = 1.0f;
        }
        else if (quietNow && closing)
        {
            hold = 0.0f;
            target = closingTarget;
        }
        else if (quietNow)
        {
            if (choke)
            {
                release = c6;
                target = 0.0f;
            }
            else
            {
                // A ringing note fades to -36 dB first, more slowly if its slow envelope is still
                // 6 dB above the close level.
                release = slowEnv > 4.0f * closeP ? c300 : c200;
                target = sinceFull > longLimit ? 0.0f : minus36dB;
            }
            closingTarget = target;
            closing = true;
            hold = 0.0f;
        }
        else if (closing)
        {
            target = closingTarget;
        }
        else
        {
            target = gain > 0.5f ? 1.0f : 0.0f;
        }

        // The -36 dB stage ends after 0.3 s of low raw level, or 4 s after the gate was last open.
        if (closing && closingTarget > 0.0f && (lowCount > closeLimit || sinceFull > longLimit))
        {
            closingTarget = 0.0f;
            release = c200;
            target = 0.0f;
        }

        float coef;
        if (target > gain)
            coef = gain < 0.5f && !attackHold ? c0_8 : c0_3;
        else
            coef = target == 0.0f && gain < minus36dB ? c6 : release;
        gain = gain * coef + target * (1.0f - coef);
        if (gain < 1e-6f)
            gain = 0.0f;
        if (!closing && gain > 0.5f)
            sinceFull = 0.0f;

        const float z = cascade(highCut, x);
        highEnv = c50 * highEnv + (1.0f - c50) * z * z;
        inputEnv50 = c50 * inputEnv50 + (1.0f - c50) * v;
        // The -36 dB stage rests at 0.0158, above this limit, so it does not count as quiet; that
        // begins once the gain heads on to zero.
        const bool quiet = gain < 0.01f;
        const bool hiss = highEnv >= 0.158f * inputEnv50;
        highTracker.update(z, quiet, hiss);
        bodyTracker.update(y, quiet, hiss);
        rawTracker.update(x, quiet, hiss);

        samples[i] = gain * x;
    }
}

} // namespace virn::dsp
