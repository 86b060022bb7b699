/*
 * Shapes a block's final tone and level in place. processLevels runs the colour and gain stages in
 * a fixed order; processLimiter measures the signal before bending its peaks. Smoothed gains and
 * filter memories carry over between blocks, so prepare must set the rate-dependent coefficients
 * first and blocks must arrive in order. Several stages are skipped once they settle at neutral,
 * which is why some fades snap exactly onto their targets. The cab-match state lives in the
 * caller's link, updated partly per block and partly per sample.
 */
#include "chain/OutputSection.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
constexpr double pi = 3.14159265358979323846;

void retarget(juce::LinearSmoothedValue<float>& smoother, float target) noexcept
{
    if (!juce::approximatelyEqual(smoother.getTargetValue(), target))
        smoother.setTargetValue(target);
}

// Audio EQ Cookbook low shelf with slope 1.
void designLowShelf(dsp::Biquad& q, double rate, double f, double gainDb) noexcept
{
    // A is the square root of the shelf's linear gain, so the gain at DC is A squared. At 0 dB A
    // is 1, numerator and denominator coincide and the filter passes its input unchanged.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * pi * f / rate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / 2.0 * std::sqrt(2.0);
    const double rootA2 = 2.0 * std::sqrt(A) * alpha;
    const double a0 = (A + 1.0) + (A - 1.0) * c + rootA2;
    q.b0 = A * ((A + 1.0) - (A - 1.0) * c + rootA2) / a0;
    q.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
    q.b2 = A * ((A + 1.0) - (A - 1.0) * c - rootA2) / a0;
    q.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
    q.a2 = ((A + 1.0) + (A - 1.0) * c - rootA2) / a0;
}

// First-order antiderivative anti-aliasing of 0.48 v^2 - 0.48 v^3 + 0.16 v^4 - 0.08 v^5
// between b and a, expanded so that a == b needs no special case.
float warmthShaper(float a, float b) noexcept
{
    const float a2 = a * a, b2 = b * b, ab = a * b;
    // This is the shaper's average over the step from b to a, with the division by a - b already
    // cancelled out. For a = b = 1 it gives 0.48 - 0.48 + 0.16 - 0.08 = 0.08, the polynomial's own
    // value there.
    return 0.48f / 3.0f * (a2 + ab + b2) - 0.48f / 4.0f * (a + b) * (a2 + b2)
           + 0.16f / 5.0f * (a2 * a2 + a2 * ab + a2 * b2 + ab * b2 + b2 * b2)
           - 0.08f / 6.0f * (a + b) * (a2 * a2 + a2 * b2 + b2 * b2);
}
} // namespace

void OutputSection::prepare(double sampleRate)
{
    rate = sampleRate;
    monoCollapse.reset(sampleRate, 0.02);
    outputGain.reset(sampleRate, 0.03);
    tunerMuteGain.reset(sampleRate, 0.02);
    c200 = static_cast<float>(std::exp(-2.0 * pi * 200.0 / sampleRate));
    // Scales the high-pass to unity gain at Nyquist, where the difference of two samples is
    // doubled. At 48 kHz c200 is about 0.974 and hpGain about 0.987.
    hpGain = (1.0f + c200) / 2.0f;
    c1500 = static_cast<float>(std::exp(-2.0 * pi * 1500.0 / sampleRate));
    c6000 = static_cast<float>(std::exp(-2.0 * pi * 6000.0 / sampleRate));
    for (auto& w : warmthState)
        w = {};
    warmthReady = false;
}

void OutputSection::processLevels(float* const* ch, int C, int n, const OutputSettings& s) noexcept
{
    // Mono collapse.
    retarget(monoCollapse, C == 2 && !s.stereo ? 1.0f : 0.0f);
    // The smoother advances only inside this loop, so the test must also let the fade back to
    // stereo run out before the stage is skipped.
    if (C == 2 && (monoCollapse.isSmoothing() || monoCollapse.getTargetValue() > 0.5f))
        for (int i = 0; i < n; ++i)
        {
            const float m = monoCollapse.getNextValue();
            const float mid = (ch[0][i] + ch[1][i]) * 0.5f;
            ch[0][i] += (mid - ch[0][i]) * m;
            ch[1][i] += (mid - ch[1][i]) * m;
        }

    transposeCorrection(ch, C, n, s);

    // Clearing the flag while warmth is off makes its next run start from empty memories and the
    // current drive, not from stale ones.
    if (!s.chainB && s.harmWarmth)
        warmth(ch, C, n, s);
    else
        warmthReady = false;

    outputLevel(ch, C, n, s);

    // Tuner mute.
    retarget(tunerMuteGain, s.tunerMutes ? 0.0f : 1.0f);
    if (tunerMuteGain.isSmoothing() || tunerMuteGain.getTargetValue() < 1.0f)
        for (int i = 0; i < n; ++i)
        {
            const float g = tunerMuteGain.getNextValue();
            for (int c = 0; c < C; ++c)
                ch[c][i] *= g;
        }
}

void OutputSection::transposeCorrection(float* const* ch, int C, int n, const OutputSettings& s) noexcept
{
    const int st = s.transposeSemitones;
    // Only downward transposition on chain A is corrected, growing with the square of the
    // interval: -6 semitones give 0.625 dB, -12 give 2.5 dB.
    const double target = !s.chainB && st < 0 ? 2.5 * std::pow(-st / 12.0, 2.0) : 0.0;
    if (target == 0.0 && transposeToneDb == 0.0)
        return;
    const double r = rate > 0.0 ? rate : 48000.0;
    // The step depends on the block length, so the 50 ms glide keeps its speed at any block size:
    // 480 samples at 48 kHz cover about 18% of the distance.
    transposeToneDb += (1.0 - std::exp(-n / (0.05 * r))) * (target - transposeToneDb);
    // The glide alone would only approach its target. Landing on it exactly lets the comparison
    // with 0.0 above switch the stage off.
    if (std::fabs(transposeToneDb - target) < 0.001)
        transposeToneDb = target;

    dsp::Biquad peak, shelf;
    dsp::designBilinearPeaking(peak, r, 200.0, 1.0, transposeToneDb);
    designLowShelf(shelf, r, 150.0, 1.6 * transposeToneDb);
    for (int c = 0; c < std::min(C, 2); ++c)
    {
        auto& f1 = transposeTone[c][0];
        auto& f2 = transposeTone[c][1];
        f1.takeCoefficients(peak);
        f2.takeCoefficients(shelf);
        for (int i = 0; i < n; ++i)
            ch[c][i] = static_cast<float>(f2.process(f1.process(static_cast<double>(ch[c][i]))));
    }
    // From the next block the early return bypasses the filters, so this is the last pass that can
    // reset them before a later transposition.
    if (transposeToneDb == 0.0)
        for (auto& pair : transposeTone)
            for (auto& q : pair)
                q.reset();
}

void OutputSection::warmth(float* const* ch, int C, int n, const OutputSettings& s) noexcept
{
    // Uses the same trim, amp-off and match terms as outputLevel but leaves out the user's output
    // gain, so turning that does not change the amount of harmonics.
    const float driveDb = s.rigTrimDb + (s.ampOn ? 0.0f : 2.0f) + (s.matchOn ? s.matchDb : 0.0f);
    // The limits keep the drive between 0.01 and 100, so its inverse below stays finite.
    const float target = std::pow(10.0f, std::clamp(driveDb, -40.0f, 40.0f) / 20.0f);
    if (!warmthReady)
    {
        for (auto& w : warmthState)
            w = {};
        warmthGain = target;
        warmthReady = true;
    }
    const float g0 = warmthGain;
    warmthGain += (target - warmthGain) * static_cast<float>(1.0 - std::exp(-n / (0.05 * rate)));
    const float g1 = warmthGain;
    const float slope = (g1 - g0) / static_cast<float>(n);
    const int channels = std::min(C, 2);

    // In chunks: the drive ramp and the clamp first, then the shaper (no recursion, so it
    // vectorises), then the filters; both channels side by side in each pass.
    constexpr int chunk = 256;
    float drive[chunk], inverse[chunk], v[2][chunk], h[2][chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min(chunk, n - start);
        for (int i = 0; i < len; ++i)
        {
            // The block's last sample has start + i + 1 = n and reaches g1, where the next block's
            // ramp begins, so the drive has no steps.
            drive[i] = g0 + static_cast<float>(start + i + 1) * slope;
            inverse[i] = 1.0f / drive[i];
        }
        for (int c = 0; c < channels; ++c)
        {
            auto& w = warmthState[c];
            const float* x = ch[c] + start;
            float u = w.u;
            for (int i = 0; i < len; ++i)
            {
                u = c1500 * u + (1.0f - c1500) * x[i];
                // The clamp bounds what the polynomial sees, whose high powers would otherwise
                // grow very quickly with a hot signal.
                v[c][i] = std::clamp(drive[i] * u, -1.25f, 1.25f);
            }
            w.u = u;
            // The first sample of a chunk pairs with the last one of the chunk before. w.v still
            // holds that value because only the filter pass below overwrites it.
            h[c][0] = warmthShaper(v[c][0], w.v);
            for (int i = 1; i < len; ++i)
                h[c][i] = warmthShaper(v[c][i], v[c][i - 1]);
        }
        for (int c = 0; c < channels; ++c)
        {
            auto& w = warmthState[c];
            float* x = ch[c] + start;
            float y = w.y, z = w.z, previous = w.h;
            for (int i = 0; i < len; ++i)
            {
                // The shaper's even powers produce a DC offset, which this high-pass removes
                // before the low-pass on the next line.
                y = (h[c][i] - previous) * hpGain + c200 * y;
                z = c6000 * z + (1.0f - c6000) * y;
                previous = h[c][i];
                // Only the generated harmonics are added to the untouched input, with the drive
                // divided out again.
                x[i] += z * inverse[i];
            }
            w.y = y;
            w.z = z;
            w.h = previous;
            w.v = v[c][len - 1];
        }
    }
}

void OutputSection::outputLevel(float* const* ch, int C, int n, const OutputSettings& s) noexcept
{
    float db = s.rigTrimDb + s.outGainDb;
    if (!s.chainB && s.transposeSemitones < 0)
    {
        const float t = static_cast<float>(-s.transposeSemitones) / 12.0f;
        // An octave down lowers the level by 1.53 + 0.87 = 2.4 dB, six semitones by about 0.41 dB.
        db -= 1.53f * t * t * t + 0.87f * t * t;
    }
    if (!s.ampOn)
        db += 2.0f;
    if (s.matchOn)
        db += s.matchDb;
    retarget(outputGain, std::pow(10.0f, db / 20.0f));

    if (C == 2)
    {
        float targetL = 1.0f, targetR = 1.0f;
        if (!s.dualMixActive && s.lrTrimDb != 0.0f)
        {
            // Each side takes half the trim in opposite directions: 6 dB puts left at -3 dB and
            // right at +3 dB.
            targetL = std::pow(10.0f, -s.lrTrimDb / 40.0f);
            targetR = std::pow(10.0f, s.lrTrimDb / 40.0f);
        }
        // The lrGain tests keep this path running after the trim returns to 0, until both gains
        // have glided back to exactly 1.
        if (targetL != 1.0f || targetR != 1.0f || lrGain[0] != targetL || lrGain[1] != targetR)
        {
            const float k = static_cast<float>(1.0 - std::exp(-1.0 / (0.05 * rate)));
            for (int i = 0; i < n; ++i)
            {
                lrGain[0] += (targetL - lrGain[0]) * k;
                lrGain[1] += (targetR - lrGain[1]) * k;
                const float g = outputGain.getNextValue();
                ch[0][i] *= lrGain[0] * g;
                ch[1][i] *= lrGain[1] * g;
            }
            if (std::fabs(lrGain[0] - targetL) < 1e-6f)
                lrGain[0] = targetL;
            if (std::fabs(lrGain[1] - targetR) < 1e-6f)
                lrGain[1] = targetR;
            // The loop has already applied the output gain; going on would apply it twice.
            return;
        }
    }
    if (!outputGain.isSmoothing())
    {
        const float g = outputGain.getTargetValue();
        if (g != 1.0f)
            for (int c = 0; c < C; ++c)
                juce::FloatVectorOperations::multiply(ch[c], g, n);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float g = outputGain.getNextValue();
        for (int c = 0; c < C; ++c)
            ch[c][i] *= g;
    }
}

float OutputSection::limit(float x, bool legacyFx) noexcept
{
    const float t = legacyFx ? 0.944f : 0.841f;
    const float k = legacyFx ? 0.0555f : 0.05f;
    const float m = std::fabs(x);
    // Written as a negation so that a NaN, which fails every comparison, is returned as it came.
    if (!(m > t))
        return x;
    // The curve leaves the threshold with slope 1, so there is no corner, and flattens towards t +
    // k. With the standard curve an input of 1.0 comes out at about 0.8908, just under 0.891.
    return std::copysign(t + k * std::tanh((m - t) / k), x);
}

void OutputSection::processLimiter(float* const* ch, int C, int n, const OutputSettings& s, CabMatchLink& match,
                                   OutputBandMeter* bands) noexcept
{
    // Cab-match bookkeeping: a trigger opens a 6 s window whose middle 1.5 s (from 1.5 s
    // to 3 s after the trigger) gives the output peak the cab loudness is matched to.
    if (match.active && match.trigger.exchange(false, std::memory_order_acq_rel))
    {
        match.peak1 = 0.0f;
        match.window = false;
        match.countdown = static_cast<int>(6.0 * rate);
    }
    else if (match.countdown > 0)
    {
        const int k = match.countdown, k2 = match.countdown - n;
        // The countdown moves in whole blocks, so the test looks for the block that crosses the
        // mark. At 48 kHz with 512 samples the window opens as it goes from 216320 to 215808, past
        // 216000.
        if (k > static_cast<int>(4.5 * rate) && static_cast<int>(4.5 * rate) >= k2)
        {
            match.peak2 = 0.0f;
            match.window = true;
        }
        if (k > static_cast<int>(3.0 * rate) && static_cast<int>(3.0 * rate) >= k2)
        {
            // The window's peak replaces the running one. The floor keeps it above 0, which would
            // mean that nothing has been measured yet.
            match.peak1 = std::max(1e-6f, match.peak2);
            match.window = false;
        }
        match.countdown = k2;
    }
    if (match.active && match.hasRef)
    {
        if (match.peak1 > 0.0f)
        {
            const double a = match.correctionValid ? match.correction : 1.0;
            // Aims the corrected peak between about -3 and -2 dB. With no correction, a peak of
            // 1.2 gives 0.7943 / 1.2 = 0.66; a peak of 0.5 would ask for 1.42, but the next line
            // never allows a boost.
            float q = std::clamp(static_cast<float>(match.peak1 / std::max(0.25, a)), 0.7079f, 0.7943f) / match.peak1;
            q = std::clamp(q, 0.5f, 1.0f);
            // Reductions apply at once, while recovery is gradual: a 1 s time constant during the
            // countdown, 4 s afterwards.
            if (match.gain > q)
                match.gain = q;
            else
            {
                const double tau = match.countdown > 0 ? 1.0 : 4.0;
                match.gain += (q - match.gain) * static_cast<float>(1.0 - std::exp(-n / (tau * rate)));
            }
            if (q >= 1.0f && match.gain > 0.9999f)
                match.gain = 1.0f;
        }
    }
    else
    {
        match.gain = 1.0f;
        match.peak1 = 0.0f;
    }
    if (match.active)
        for (int b = 0; b < CabMatchLink::numBands; ++b)
        {
            const double m = match.measuredPower[b], r = match.referencePower[b];
            // Uses the powers gathered up to the previous block, as this block is measured further
            // down. A nearly silent band on either side counts as matched.
            const double ratio = m > 1e-14 && r > 1e-14 ? m / r : 1.0;
            match.bandRatio[b] = static_cast<float>(std::clamp(ratio, 1e-4, 1e4));
        }
    else if (bands != nullptr)
        bands->clearOutputMeasurement();

    const bool measure = match.active && bands != nullptr;
    const bool peaks = match.active && match.hasRef;
    const double powerPole = 1.0 - std::exp(-1.0 / (1.5 * rate));
    const float peakDecay = static_cast<float>(std::exp(-1.0 / (10.0 * rate)));
    const float refLevel = std::max(0.05f, match.reference);
    double powers[CabMatchLink::numBands];

    for (int i = 0; i < n; ++i)
    {
        float peak = 0.0f;
        for (int c = 0; c < C; ++c)
            peak = std::max(peak, std::fabs(ch[c][i]));
        if (measure)
        {
            // A single channel is passed as both sides, so averaging the two squares still gives
            // that channel's own power.
            bands->bandPowers(ch[0][i], ch[C > 1 ? 1 : 0][i], powers);
            for (int b = 0; b < CabMatchLink::numBands; ++b)
                match.measuredPower[b] += (powers[b] - match.measuredPower[b]) * powerPole;
        }
        if (peaks)
        {
            // The peak is taken before limit changes the sample, so it shows the true overshoot.
            // It jumps up at once and decays over 10 s.
            match.peak1 = std::max(match.peak1 * peakDecay, peak / refLevel);
            if (match.window)
                match.peak2 = std::max(match.peak2 * peakDecay, peak / refLevel);
        }
        for (int c = 0; c < C; ++c)
            ch[c][i] = limit(ch[c][i], s.legacyFx);
    }
}

void OutputSection::guardNonFinite(float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (std::fabs(x[i]) < 1e-15f || !std::isfinite(x[i]))
            x[i] = 0.0f;
}

void OutputSection::sanitise(float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float v = x[i];
        if (std::fabs(v) < 1e-15f)
            v = 0.0f;
        // This must come before the clamp, which would let a NaN through and turn an infinity into
        // a full-scale sample.
        if (!std::isfinite(v))
            v = 0.0f;
        x[i] = std::clamp(v, -1.0f, 1.0f);
    }
}

} // namespace virn
