/*
 * Lowers the input by an octave by reading a ring of past samples at half speed. Because the
 * reader falls behind, process regularly splices to a newer place: findLag looks for a jump where
 * the waveform resembles itself, and startGrain opens a second reader that crossfades with the old
 * one. A detected attack drops the old readers quickly and restarts close to the input. Grain
 * positions are absolute sample counts on the scale of writeCount and are masked only when the
 * ring is read. prepare must run before process, as it builds the interpolation table and sets the
 * detector speeds.
 */
#include "dsp/pitch/OctaveDownShifter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace virn::dsp
{

void OctaveDownShifter::prepare(double rate) noexcept
{
    sampleRate = rate;
    sinc.build();
    // One-pole steps with time constants of 1 ms and 30 ms for the two power followers.
    kFast = static_cast<float>(1.0 - std::exp(-1000.0 / rate));
    kSlow = static_cast<float>(1.0 - std::exp(-1000.0 / (30.0 * rate)));
    clear();
}

void OctaveDownShifter::clear() noexcept
{
    std::fill(std::begin(ring), std::end(ring), 0.0f);
    writeCount = 0;
    for (auto& g : grains)
        g = Grain {};
    // No current grain, so the next process call starts one.
    current = -1;
    lastStartWasReset = false;
    lowPass = fastPower = slowPower = 0.0f;
    holdOff = 0;
}

float OctaveDownShifter::readAtHalfStep(double position) const noexcept
{
    const double whole = std::floor(position);
    const int i = static_cast<int>(static_cast<std::int64_t>(whole) & ringMask);
    if (position - whole < 0.25)
        return ring[i];
    float y = 0.0f;
    // Sixteen points, symmetric about the midpoint, so one weight serves each pair; the read
    // reaches 8 samples past the whole position.
    for (int k = 0; k < 8; ++k)
        y += halfStepTaps[k] * (ring[(i - k) & ringMask] + ring[(i + 1 + k) & ringMask]);
    return y;
}

float OctaveDownShifter::readInterpolated(double position) const noexcept
{
    return sinc.read(ring, ringMask, position);
}

int OctaveDownShifter::startGrain(double position, float step) noexcept
{
    int slot = -1;
    for (int k = 0; k < 4 && slot < 0; ++k)
        if (!grains[k].active)
            slot = k;
    // With all four slots busy, the grain with the lowest fade is replaced, as cutting it off is
    // the least audible.
    if (slot < 0)
    {
        slot = 0;
        for (int k = 1; k < 4; ++k)
            if (grains[k].fade < grains[slot].fade)
                slot = k;
    }
    grains[slot] = Grain { position, 0.0f, 1.0f, step, true };
    current = slot;
    return slot;
}

// Normalised correlation of the stretch ending at ref with the one ending lag samples later,
// between -1 and 1 regardless of level. eps keeps the division finite, so silence scores 0.
double OctaveDownShifter::similarity(int ref, int lag, int window, int stride, double eps) const noexcept
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int k = 0; k < window; k += stride)
    {
        const double a = ring[(ref - k) & ringMask];
        const double b = ring[(ref + lag - k) & ringMask];
        ab += a * b;
        aa += a * a;
        bb += b * b;
    }
    return ab / std::sqrt(aa * bb + eps);
}

void OctaveDownShifter::similarities(int ref, const int lags[4], int window, int stride, double eps,
                                     double score[4]) const noexcept
{
    // Four lags share each pass over the window, every sum in its own order: each score is
    // the one a pass of its own gives.
    double ab[4] {}, aa = 0.0, bb[4] {};
    for (int k = 0; k < window; k += stride)
    {
        const double a = ring[(ref - k) & ringMask];
        aa += a * a;
        for (int l = 0; l < 4; ++l)
        {
            const double b = ring[(ref + lags[l] - k) & ringMask];
            ab[l] += a * b;
            bb[l] += b * b;
        }
    }
    for (int l = 0; l < 4; ++l)
        score[l] = ab[l] / std::sqrt(aa * bb[l] + eps);
}

// The splice lag of the current grain, searched over the range its variant allows.
double OctaveDownShifter::findLag(double elapsed, bool sync, float T) const noexcept
{
    const auto ms = [this](double t) { return t * sampleRate / 1000.0; };
    const double minDist = std::max(14.0, ms(sync ? 0.6 : 0.5));
    // The new position must stay minDist behind the input. Without sync at 48 kHz, an elapsed
    // distance of 768 samples and a minDist of 24 give lags from 24 to 744.
    const int lagMax = static_cast<int>(std::floor(elapsed - minDist));
    int lagMin;
    if (sync)
    {
        // With sync, a jump recovers at least half of the available distance, and at least 0.8 T,
        // so tiny splices are excluded.
        const double low = std::max({ 0.5 * (elapsed - minDist), ms(1.5), 0.8 * T });
        lagMin = static_cast<int>(std::max(low, lagMax - std::max(1.25 * T, ms(15.0))));
        if (lagMin + 2 >= lagMax)
            return std::max(1, lagMax);
    }
    else
    {
        lagMin = std::max(1, static_cast<int>(lagMax - ms(15.0)));
        if (lagMin >= lagMax)
            return std::max(1, lagMax);
    }
    // The compared stretch spans two T within 4 to 20 ms: at 48 kHz, a T of 200 gives 400 samples.
    // Without a usable T it is 10 ms.
    const int window = static_cast<int>(sync && T >= 8.0f ? std::clamp(2.0 * T, ms(4.0), ms(20.0)) : ms(10.0));
    const int ref = static_cast<int>(static_cast<std::int64_t>(std::floor(grains[current].position)) & ringMask);
    const int lagStride = sync ? 2 : 1;
    const double bias = sync ? 0.02 : 0.05;
    const double span = std::max(1, lagMax - lagMin);

    int best = lagMax;
    double bestScore = -1e30;
    // Coarse pass on every second window sample, from the longest lag down. The group of four may
    // run below lagMin, and the inner loop drops those scores.
    for (int L0 = lagMax; L0 >= lagMin; L0 -= 4 * lagStride)
    {
        const int lags[4] = { L0, L0 - lagStride, L0 - 2 * lagStride, L0 - 3 * lagStride };
        double scores[4];
        similarities(ref, lags, window, 2, sync ? 1e-18 : 1e-12, scores);
        for (int l = 0; l < 4 && lags[l] >= lagMin; ++l)
        {
            const int L = lags[l];
            // The bias grows from 0 at lagMin to its full value at lagMax, so among near-equal
            // matches the longer jump wins and the next splice comes later.
            const double score = scores[l] + bias * (L - lagMin) / span;
            if (score > bestScore)
            {
                bestScore = score;
                best = L;
            }
        }
    }
    int fine = best;
    double fineScore = -1e30;
    // Rescores the neighbours of the winner on every window sample and without the bias, so the
    // match alone decides.
    for (int L = std::max(best - 2, lagMin); L <= std::min(best + 2, lagMax); ++L)
    {
        const double score = similarity(ref, L, window, 1, 1e-18);
        if (score > fineScore)
        {
            fineScore = score;
            fine = L;
        }
    }
    double lag = fine;
    if (lagMin < fine && fine < lagMax)
    {
        const double sm = similarity(ref, fine - 1, window, 1, 1e-18);
        const double sp = similarity(ref, fine + 1, window, 1, 1e-18);
        // Vertex of a parabola through three scores: 0.90, 0.98 and 0.94 give -0.04 / -0.24, a
        // shift of +0.17 towards the better neighbour. It is used only where the curve bends down,
        // as at a true peak.
        const double denominator = sm - 2.0 * fineScore + sp;
        if (denominator < -1e-12)
            lag += std::clamp((sm - sp) / (2.0 * denominator), -0.5, 0.5);
    }
    // A grain moves in steps of 0.5, so a whole lag keeps it on the grid where process can use the
    // shorter read.
    if (!sync && std::abs(lag - std::round(lag)) <= 0.004)
        lag = std::round(lag);
    // The fractional part could carry the lag past the distance limit, hence the final cap.
    return std::min(elapsed - minDist, lag);
}

float OctaveDownShifter::process(float x, bool sync, float T) noexcept
{
    const auto ms = [this](double t) { return t * sampleRate / 1000.0; };
    // Written before any grain reads, so a position of writeCount means the current sample.
    ring[writeCount & ringMask] = x;

    const float d = x - lowPass;
    lowPass += 0.2f * d;
    fastPower += kFast * (d * d - fastPower);
    slowPower += kSlow * (d * d - slowPower);
    if (holdOff > 0)
        --holdOff;
    // An attack needs the 1 ms power of the high-passed input to exceed 6.25 times the 30 ms
    // power, 2.5 times in amplitude, and to stand above a small floor. The hold-off then blocks
    // another for 50 ms.
    const bool attack = holdOff == 0 && fastPower > 6.25f * slowPower && fastPower > 1e-8f;

    const double minDist = std::max(14.0, ms(sync ? 0.6 : 0.5));
    double hop = ms(6.0);
    // The hop is rounded up to a whole number of T: at 48 kHz, 288 samples with a T of 200 become
    // 400.
    if (sync && T >= 8.0f)
        hop = std::ceil(hop / T) * T;
    if (attack)
    {
        const float step = static_cast<float>(1.0 / std::max(ms(1.5), 1.0));
        for (auto& g : grains)
            if (g.active)
            {
                g.fadeTarget = 0.0f;
                g.fadeStep = step;
            }
        holdOff = static_cast<int>(0.05 * sampleRate);
    }
    if (attack || current < 0)
    {
        const double F = attack ? ms(1.5) : (sync ? 1.5 * hop : ms(8.0));
        // Starting minDist, at least 14 samples, behind the input leaves room for the 12 samples
        // the interpolator reads ahead.
        startGrain(static_cast<double>(writeCount) - minDist, static_cast<float>(1.0 / std::max(F, 1.0)));
        lastStartWasReset = true;
    }
    else
    {
        const double elapsed = static_cast<double>(writeCount) - grains[current].position;
        const double earliest =
            sync ? (lastStartWasReset ? std::max(ms(12.0), hop + minDist) : hop + minDist) : ms(16.0);
        // The distance grows by half a sample per call: without sync at 48 kHz, a restarted grain
        // goes from 24 to 768 samples behind in 1488 calls, or 31 ms.
        if (elapsed >= earliest)
        {
            const double lag = findLag(elapsed, sync, T);
            const double fade = sync ? std::max(1.5 * lag, ms(1.5)) : ms(8.0);
            const float step = static_cast<float>(1.0 / std::max(fade, 1.0));
            auto& old = grains[current];
            old.fadeTarget = 0.0f;
            // Both grains share one step, so a fully open old grain and the new one cross in
            // mirror image and their raised-cosine weights add up to 1.
            old.fadeStep = step;
            startGrain(old.position + lag, step);
            lastStartWasReset = false;
        }
    }

    float out = 0.0f;
    for (auto& g : grains)
    {
        if (!g.active)
            continue;
        g.fade = g.fade < g.fadeTarget ? std::min(g.fadeTarget, g.fade + g.fadeStep)
                                       : std::max(g.fadeTarget, g.fade - g.fadeStep);
        const float weight = 0.5f - 0.5f * std::cos(3.14159265359f * g.fade);
        float sample;
        if (sync)
            sample = readInterpolated(g.position);
        else
        {
            const double frac = g.position - std::floor(g.position);
            const bool onGrid = frac < 1e-4 || frac > 1.0 - 1e-4 || std::abs(frac - 0.5) < 1e-4;
            sample = onGrid ? readAtHalfStep(g.position) : readInterpolated(g.position);
        }
        out += weight * sample;
        // Advancing half a sample per output sample is what halves the pitch.
        g.position += 0.5;
        // Only a grain told to fade out is released; a new one also starts near 0 but aims for 1.
        if (g.fadeTarget == 0.0f && g.fade <= 0.0f)
            g.active = false;
    }
    ++writeCount;
    return out;
}

} // namespace virn::dsp
