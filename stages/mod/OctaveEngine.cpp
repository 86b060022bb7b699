/*
 * Adds a voice an octave below and one an octave above to the input, sample by sample. runBlock
 * cuts the audio into 16-sample chunks; process renders each piece and also feeds a decimated ring
 * buffer, which detectPitch searches for the period after every fourth chunk. The detected pitch
 * then flows back: it moves the tracking filters, sets the hold time of the flip-flop and spaces
 * the grains. prepare must come first, since it designs the filters and sets the smoothing
 * factors.
 */
#include "stages/mod/OctaveEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace virn::dsp
{
namespace
{
// Low-pass with a chosen Q whose bilinear fallback uses alpha = sin w / (2 Q).
void lowPassAt(Biquad& b, double rate, double f, double q) noexcept { designLowPass(b, rate, f, q); }
void highPassAt(Biquad& b, double rate, double f, double q) noexcept { designHighPass(b, rate, f, q); }
} // namespace

// Picks the whole divisor that brings the analysis closest to 12 kHz: 48000 gives 4 and 12000 Hz,
// 44100 gives 4 and 11025 Hz. The lower bound of 1 prevents a division by zero at very low rates.
int OctaveEngine::decimationFor(double rate) noexcept
{
    return std::max(1, static_cast<int>(std::lround(rate / 12000.0)));
}

// Designs the fixed filters and returns all signal state to rest. The mode inputs are left as they
// are, so a caller can also use this to clear a running engine.
void OctaveEngine::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    const double fs = sampleRate;
    decimation = decimationFor(fs);
    analysisRate = fs / decimation;
    // The caps at 0.49 of the rate keep the corner frequencies below half the sample rate.
    highPassAt(inputHighPass, fs, std::min(55.0, 0.49 * fs), 0.7071);
    highPassAt(upHighPass, fs, std::min(90.0, 0.49 * fs), 0.7071);
    lowPassAt(upLowPass, fs, std::min(4500.0, 0.49 * fs), 0.7071);
    // These two run before the decimation and must remove what would alias: at 48 kHz the corner
    // is 2200 Hz, well below the 6000 Hz limit of the 12 kHz analysis.
    for (auto& b : analysisLowPass)
        lowPassAt(b, fs, std::max(5.0, std::min(2200.0, 0.4 * analysisRate)), 0.7);
    lowPassAt(subVoiceLowPass, fs, std::min(1600.0, 0.49 * fs), 0.6);
    for (auto* b : { &inputHighPass, &upHighPass, &upLowPass, &analysisLowPass[0], &analysisLowPass[1],
                     &subVoiceLowPass, &trackLowPass[0], &trackLowPass[1], &subLowPass[0], &subLowPass[1], &toneLowPass,
                     &growlLowPass, &growlHighPass, &growlBandLowPass })
        b->reset();
    shifter.prepare(fs);
    // Gives the per-sample factor of a one-pole smoother that has 1/e of its distance left after
    // tau seconds.
    const auto a = [fs](double tau) { return static_cast<float>(std::exp(-1.0 / (tau * fs))); };
    aAtt = a(0.0015);
    aRel = a(0.08);
    bAtt = a(0.0007);
    bRel = a(0.02);
    aGate = a(0.008);
    aMix = a(0.02);

    inputEnv = trackEnv = 0.0f;
    square = 1.0f;
    flipArmed = gateOn = wasAbove = false;
    gateGain = subGain = upGain = 0.0f;
    dryGain = 1.0f;
    sinceFlip = 0;
    std::fill(std::begin(analysisRing), std::end(analysisRing), 0.0f);
    decimationCounter = ringIndex = chunkCounter = 0;
    grainPeriod = 0.0f;
    driveAmount = growlAmount = 0.0f;
    driveShaper.clear();
    growlShaper.clear();
    // No real corner frequency is negative, so -1 forces a filter design at first use.
    lastTone = lastGrowlLow = lastGrowlBand = -1.0f;
    highComp = highCompSmoothed = subComp = 1.0f;
    pitchAmbiguous = false;
    trackHz = detectedHz = 110.0f;
    periodSamples = static_cast<int>(fs / 110.0);
    chunkPhase = 0;
    updateTrackingFilter();
}

// Places the filters around the tracked note. At 110 Hz the tracking corner is 143 Hz, which
// favours the fundamental, and the sub corner is 82.5 Hz, which rounds the 55 Hz square wave.
void OctaveEngine::updateTrackingFilter() noexcept
{
    const double fs = sampleRate;
    const double f1 = std::clamp(1.3 * trackHz, 70.0, 900.0);
    for (auto& b : trackLowPass)
        lowPassAt(b, fs, f1, 0.6);
    const double f2 = std::clamp(0.75 * trackHz, 40.0, 500.0);
    for (auto& b : subLowPass)
        lowPassAt(b, fs, f2, 0.65);
    subComp = subCompensation();
    // Above 350 Hz the granular sub gets quieter: at 700 Hz the factor is about 0.71.
    highComp = trackHz > 350.0f ? std::sqrt(350.0f / trackHz) : 1.0f;
}

// Lowers the flip-flop sub on higher notes, but only in oc2Mode with granularAllowed above 0. With
// granularAllowed at 1, a 180 Hz note gives 0.5 to the power 1.5, about 0.35.
float OctaveEngine::subCompensation() const noexcept
{
    return granularAllowed > 0.0f && oc2Mode && trackHz > 90.0f ? std::pow(90.0f / trackHz, 1.5f * granularAllowed)
                                                                : 1.0f;
}

void OctaveEngine::runBlock(float* samples, int n, float sub, float up, float dry) noexcept
{
    // The mode inputs may have changed since the last tracking move: a held note switched
    // between the flip-flop and the grains keeps the sub level of the engine now heard.
    subComp = subCompensation();
    int done = 0;
    while (done < n)
    {
        // chunkPhase carries over between calls, so the chunk grid does not depend on the block
        // size. From phase 10, a block of 40 is cut into 6, 16, 16 and 2, and ends at phase 2.
        const int piece = std::min(16 - chunkPhase, n - done);
        process(samples + done, piece, sub, up, dry);
        done += piece;
        chunkPhase = (chunkPhase + piece) % 16;
        if (chunkPhase != 0)
            continue;
        if (++chunkCounter % 4 == 0)
            detectPitch();
        // Deviations up to 1.5 % are ignored, which avoids constant filter redesigns. Larger ones
        // are followed by at most a factor of 1.12 per chunk: a jump from 110 to 220 Hz takes six
        // chunks and rests at about 217 Hz.
        if (std::abs(detectedHz - trackHz) > 0.015f * trackHz)
        {
            trackHz = std::clamp(detectedHz, trackHz / 1.12f, trackHz * 1.12f);
            updateTrackingFilter();
        }
    }
}

void OctaveEngine::process(float* samples, int n, float sub, float up, float dry) noexcept
{
    const bool flipFlop = oc2Mode || granularAllowed <= 0.0f;
    // When the pitch is ambiguous, as with a chord, the grains stop following the detected period.
    const bool synchronous = !classicMode && !pitchAmbiguous;
    const int holdMax = static_cast<int>(sampleRate / 30.0);
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float ax = std::abs(x);
        const float c = ax > inputEnv ? aAtt : aRel;
        inputEnv = inputEnv * c + (1.0f - c) * ax;
        const float h = inputHighPass.processFloat(x);

        const float v = analysisLowPass[1].processFloat(analysisLowPass[0].processFloat(h));
        if (++decimationCounter >= decimation)
        {
            decimationCounter = 0;
            analysisRing[ringIndex] = v;
            // ringIndex is the next slot to write, and so the oldest sample. The mask works
            // because the ring length of 1024 is a power of two.
            ringIndex = (ringIndex + 1) & 1023;
        }

        const float s = trackLowPass[1].processFloat(trackLowPass[0].processFloat(h));
        const float as = std::abs(s);
        const float cb = as > trackEnv ? bAtt : bRel;
        trackEnv = trackEnv * cb + (1.0f - cb) * as;

        const int k = sinceFlip++;
        // A flip needs the wave to rise through the threshold after the hold: a rise that began
        // inside the hold (a strong second harmonic on a low string) must not flip the square the
        // moment the hold runs out, or the sub plays at 2/3 or 3/4 of the note, not half of it.
        const bool above = s > 0.3f * trackEnv;
        const bool rising = above && !wasAbove;
        wasAbove = above;
        // One flip per input period makes the square repeat every two periods, an octave below.
        // The hold of 0.6 periods is 261 samples when periodSamples is 436.
        if (rising && !flipArmed && k >= static_cast<int>(0.6f * periodSamples))
        {
            flipArmed = true;
            sinceFlip = 0;
            square = -square;
        }
        else if (s < -0.3f * trackEnv && flipArmed)
            flipArmed = false;
        // The cap stops the counter from growing without end in silence. It lies above the longest
        // hold, 0.6 of a 40 Hz period, so it never prevents a flip.
        sinceFlip = std::min(sinceFlip, holdMax);

        // Between the two thresholds the gate keeps its state, so a decaying note does not make it
        // chatter.
        if (inputEnv > 0.0035f)
            gateOn = true;
        else if (inputEnv < 0.0018f)
            gateOn = false;

        gateGain = gateGain * aGate + (1.0f - aGate) * (gateOn ? 1.0f : 0.0f);
        subGain = subGain * aMix + (1.0f - aMix) * sub * subComp;
        upGain = upGain * aMix + (1.0f - aMix) * up;
        dryGain = dryGain * aMix + (1.0f - aMix) * dry;

        // The filters run in granular mode too, so their state is current when the flip-flop takes
        // over.
        const float q = subLowPass[1].processFloat(subLowPass[0].processFloat(square));
        float y;
        // The square has constant size, so the input envelope gives this sub its dynamics.
        if (flipFlop)
            y = inputEnv * q * 2.2f * gateGain;
        else
        {
            const float w = shifter.process(x, synchronous, grainPeriod);
            highCompSmoothed = highCompSmoothed * aMix + (1.0f - aMix) * highComp;
            y = subVoiceLowPass.processFloat(w) * highCompSmoothed;
        }
        y = colourSub(y);
        // Rectifying doubles the frequency of the tracked wave, and the high-pass removes the
        // constant offset this creates.
        const float u = upLowPass.processFloat(upHighPass.processFloat(2.0f * as));
        samples[i] = u * gateGain * upGain * 1.3f + x * dryGain + y * subGain * 1.3f;
    }
}

// Applies drive, then growl, to the sub voice. An ambiguous pitch sets both targets to 0, so the
// effects fade out on chords instead of cutting off.
float OctaveEngine::colourSub(float y) noexcept
{
    const double fs = sampleRate;
    {
        const float target = pitchAmbiguous ? 0.0f : subDrive;
        driveAmount = driveAmount * aMix + (1.0f - aMix) * target;
        if (target == 0.0f && driveAmount < 1e-6f)
        {
            driveAmount = 0.0f;
            driveShaper.clear();
        }
        else if (driveAmount > 0.0f)
        {
            // The clipper gain starts at 1 and reaches 5 for an amount of 1. The blend below is
            // already fully driven from an amount of 0.125.
            const double g = std::sqrt(24.0 * driveAmount * driveAmount + 1.0);
            float d = static_cast<float>(driveShaper.process(y, g));
            if (subTone > 0.0f)
            {
                // The filter is redesigned only when the tone changes, not for every sample.
                if (subTone != lastTone)
                {
                    lowPassAt(toneLowPass, fs, subTone, 0.7);
                    lastTone = subTone;
                }
                d = toneLowPass.processFloat(d);
            }
            y = y + (d - y) * std::min(8.0f * driveAmount, 1.0f);
        }
    }
    {
        const float target = pitchAmbiguous ? 0.0f : subGrowl;
        growlAmount = growlAmount * aMix + (1.0f - aMix) * target;
        if (target == 0.0f && growlAmount < 1e-6f)
        {
            growlAmount = 0.0f;
            growlShaper.clear();
            growlHighPass.reset();
            growlBandLowPass.reset();
            lastGrowlBand = lastGrowlLow = -1.0f;
        }
        else if (growlAmount > 0.0f)
        {
            const float fL = std::clamp(0.85f * trackHz, 40.0f, 450.0f);
            if (fL != lastGrowlLow)
            {
                lowPassAt(growlLowPass, fs, fL, 0.65);
                lastGrowlLow = fL;
            }
            const float a = growlLowPass.processFloat(y);
            const double g = std::sqrt(10.0 * growlAmount * growlAmount + 1.0);
            const float b = static_cast<float>(growlShaper.process(a, g));
            // The sub sounds at half of trackHz, so 1.5 times trackHz is its third harmonic. At
            // 110 Hz the centre is 165 Hz and the band runs from about 127 to 203 Hz.
            const float fB = std::clamp(1.5f * trackHz, 60.0f, 800.0f);
            if (fB != lastGrowlBand)
            {
                highPassAt(growlHighPass, fs, 0.77 * fB, 0.7);
                lowPassAt(growlBandLowPass, fs, 1.23 * fB, 0.7);
                lastGrowlBand = fB;
            }
            // b - a is only what the clipper added, so the growl adds distortion products and not
            // more of the sub itself.
            const float e = growlBandLowPass.processFloat(growlHighPass.processFloat(b - a));
            y = y + std::min(6.0f * growlAmount, 1.0f) * e;
        }
    }
    return y;
}

// Finds the period by comparing the newest 168 decimated samples with older ones at each lag.
// While the gate is closed it returns early and the last pitch stays in force.
void OctaveEngine::detectPitch() noexcept
{
    if (!gateOn)
        return;
    const double ar = analysisRate;
    // The longest lag covers 40 Hz, 300 samples at 12 kHz. The cap of 854 fits cmndf, and 854 +
    // 169 = 1023 fits the copy buffers.
    const int L = std::min(static_cast<int>(ar / 40.0), 854);
    const int count = L + 169;
    for (int k = 0; k < count; ++k)
        lagCopy[k] = analysisRing[(ringIndex - count + k) & 1023];
    // Difference over the newest 168 samples.
    const int newest = count - 1;
    cmndf[0] = 1.0f;
    double running = 0.0;
    // Eight lags a pass over the window, each lag's sum in its own order: the same figures as one
    // lag at a time, without waiting on one long chain of additions. Lane m holds lag j0 + 7 - m,
    // so that the eight older samples are read in a row.
    constexpr int lanes = 8;
    double wide[1024];
    for (int k = 0; k < count; ++k)
        wide[k] = lagCopy[k];
    for (int j0 = 1; j0 <= L; j0 += lanes)
    {
        double d[lanes] {};
        // The last group may be partial: 300 lags make 37 full groups and one of 4.
        const int group = std::min(lanes, L + 1 - j0);
        if (group == lanes)
            for (int k = newest - 167; k <= newest; ++k)
            {
                const double x = wide[k];
                const double* older = wide + k - j0 - (lanes - 1);
                for (int m = 0; m < lanes; ++m)
                {
                    const double diff = x - older[m];
                    d[lanes - 1 - m] += diff * diff;
                }
            }
        else
            for (int l = 0; l < group; ++l)
                for (int k = newest - 167; k <= newest; ++k)
                {
                    const double diff = wide[k] - wide[k - j0 - l];
                    d[l] += diff * diff;
                }
        for (int l = 0; l < group; ++l)
        {
            const int j = j0 + l;
            // The running sum needs the lags in rising order. Dividing by the mean so far keeps
            // short lags, whose differences are naturally small, from passing as periods.
            running += d[l];
            cmndf[j] = running > 1e-12 ? static_cast<float>(d[l] * j / running) : 1.0f;
        }
    }
    const int minLag = std::max(2, static_cast<int>(ar / 1800.0));
    int i = -1;
    // The first lag under the threshold is taken, not the deepest, because multiples of the period
    // match as well and would give a note that is too low.
    for (int j = minLag; j < L; ++j)
        if (cmndf[j] < 0.15f)
        {
            i = j;
            break;
        }
    if (i < 0)
    {
        // Without a clear period only the grain spacing is dropped; the detected pitch and the
        // chord flag keep their last values.
        grainPeriod = 0.0f;
        return;
    }
    while (i + 1 < L && cmndf[i + 1] < cmndf[i])
        ++i;
    double l = i;
    if (i > 0 && i + 1 <= L)
    {
        // A parabola through the three points finds the minimum between lags. Values 0.10, 0.05
        // and 0.08 shift it by 0.02 / 0.16 = 0.125, so lag 109 becomes 109.125, about 110 Hz at 12
        // kHz.
        const double den = cmndf[i - 1] - 2.0 * cmndf[i] + cmndf[i + 1];
        if (std::abs(den) > 1e-9)
            l = i + (cmndf[i - 1] - cmndf[i + 1]) / (2.0 * den);
    }
    detectedHz = static_cast<float>(std::clamp(ar / l, 40.0, 1800.0));
    periodSamples = std::max(1, static_cast<int>(std::lround(sampleRate / detectedHz)));

    for (int j = minLag; j <= L; ++j)
    {
        const bool leftOk = cmndf[j] <= cmndf[j - 1];
        const bool rightOk = j == L || cmndf[j] <= cmndf[j + 1];
        if (!leftOk || !rightOk || cmndf[j] >= 0.15f || cmndf[j] > cmndf[i] + 0.04f)
            continue;
        const double ratio = j / l;
        // A second dip of similar depth that is no multiple of the period means more than one
        // note. With a period of 100, a dip at 200 is accepted, while one at 150 marks the pitch
        // as ambiguous.
        if (std::abs(ratio - std::round(ratio)) > 0.14 && std::abs(j - l) > 0.22 * l)
        {
            pitchAmbiguous = true;
            grainPeriod = 0.0f;
            return;
        }
    }
    pitchAmbiguous = false;
    const double hz = ar / l;
    // The lag is converted from decimated to input samples: 109.125 times 4 is 436.5.
    grainPeriod = hz < 40.0 || hz > 1800.0 ? 0.0f : static_cast<float>(l * decimation);
}

} // namespace virn::dsp
