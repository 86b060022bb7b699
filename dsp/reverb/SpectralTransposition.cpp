// The per-frame core of SpectralProcessor: a peak-anchored phase vocoder that multiplies every
// frequency by the pitch factor, propagating phases forward in time and across frequency.
#include "dsp/reverb/SpectralProcessor.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
using Complex = std::complex<float>;

// Linear read of a per-bin quantity at a fractional position; outside the spectrum reads 0.
template <typename Get> auto readAt(float x, int count, Get get) noexcept
{
    const float lo = std::floor(x);
    const float t = x - lo;
    // A neighbour outside the spectrum counts as zero, so values fade at the edges: x = -0.25
    // returns 0.75 of bin 0.
    const long long i = static_cast<long long>(lo);
    using T = decltype(get(0));
    const T a = (i >= 0 && i < count) ? get(static_cast<std::size_t>(i)) : T {};
    const T b = (i + 1 >= 0 && i + 1 < count) ? get(static_cast<std::size_t>(i + 1)) : T {};
    return a + (b - a) * t;
}

// The limits are compared as floats before the cast, since converting a float beyond the range of
// int is undefined.
int ceilClamped(float x, int low, int high) noexcept
{
    const float c = std::ceil(x);
    if (c <= static_cast<float>(low))
        return low;
    if (c >= static_cast<float>(high))
        return high;
    return static_cast<int>(c);
}
} // namespace

float SpectralProcessor::draw(float low, float high) noexcept
{
    ++randomDraws;
    // The top 24 bits fit a float exactly, so the fraction lies from 0 up to, but not including,
    // 1.
    const std::uint32_t u = static_cast<std::uint32_t>(random());
    return low + (high - low) * static_cast<float>(u >> 8) * (1.0f / 16777216.0f);
}

// Fills each bin's output from its input in four steps: find energy peaks, map output bins back to
// source positions, predict phases from the last frame, then settle them across neighbouring bins.
// It expects input to be loaded, and previousInput and output to stem from one hop earlier.
void SpectralProcessor::transposeFrame() noexcept
{
    const int count = binCountInt;
    const float nf = static_cast<float>(n);
    const float hf = static_cast<float>(hop);
    auto& st = binState;

    if (freshAnalysis)
    {
        // Advances the old spectra by the phase each bin's centre frequency, (b + 0.5) / n, gains
        // over a hop, so later comparisons see only the deviation from it. With n = 1024 and hop =
        // 256, bin 0 turns by 45 degrees, bin 1 by 135.
        const float a = 6.2831855f * (0.5f / nf) * hf;
        const float d = 6.2831855f * (1.5f / nf - 0.5f / nf) * hf;
        Complex turn(std::cos(a), std::sin(a));
        const Complex turnStep(std::cos(d), std::sin(d));
        for (auto& bin : st)
        {
            bin.previousInput *= turn;
            bin.output *= turn;
            turn *= turnStep;
        }
    }

    for (std::size_t b = 0; b < bins; ++b)
    {
        st[b].power = std::norm(st[b].input);
        energy[b] = st[b].power;
        smoothedEnergy[b] = energy[b];
    }
    smoothingCarry = 0.0f;
    // With n / hop = 4 the slew is 1/3. Sweeping both ways cancels the lag of a single sweep,
    // which would push the smoothed curve to one side of the peaks.
    const float slew = 1.0f / ((nf / hf) * 0.5f + 1.0f);
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int b = count - 1; b >= 0; --b)
        {
            smoothingCarry += (smoothedEnergy[static_cast<std::size_t>(b)] - smoothingCarry) * slew;
            smoothedEnergy[static_cast<std::size_t>(b)] = smoothingCarry;
        }
        for (int b = 0; b < count; ++b)
        {
            smoothingCarry += (smoothedEnergy[static_cast<std::size_t>(b)] - smoothingCarry) * slew;
            smoothedEnergy[static_cast<std::size_t>(b)] = smoothingCarry;
        }
    }

    anchors.clear();
    for (std::size_t b = 0; b < bins; ++b)
    {
        // A run of bins above the smoothed curve is one peak, placed at its energy-weighted
        // centre: energies 1 and 3 in bins 10 and 11 give 10.75. total cannot be zero, since each
        // energy in the run exceeds a non-negative value.
        if (energy[b] > smoothedEnergy[b])
        {
            float weighted = 0.0f, total = 0.0f;
            std::size_t e = b;
            for (; e < bins && energy[e] > smoothedEnergy[e]; ++e)
            {
                weighted += static_cast<float>(e) * energy[e];
                total += energy[e];
            }
            const float centroid = weighted / total;
            const float f = (centroid + 0.5f) / nf;
            // Above the threshold, frequencies move by a constant amount instead of being scaled,
            // and both branches agree at the threshold itself. Bin centres sit at half-odd
            // positions, so factor 2 takes source 10 to 20.5 rather than 20.
            const float shifted = f <= shiftThreshold ? f * pitchFactor : f + (pitchFactor - 1.0f) * shiftThreshold;
            if (anchors.size() < anchors.capacity())
                anchors.push_back({ centroid, shifted * nf - 0.5f });
            // Bin e is already known to end the run, so the loop's own increment may step over it.
            b = e;
        }
    }

    if (anchors.empty())
        for (std::size_t b = 0; b < bins; ++b)
            binSources[b] = { static_cast<float>(b), 1.0f };
    else
    {
        const PeakAnchor first = anchors.front(), last = anchors.back();
        const int belowEnd = ceilClamped(first.targetPosition, 0, count);
        for (int b = 0; b < belowEnd; ++b)
            binSources[static_cast<std::size_t>(b)] = {
                static_cast<float>(b) + first.sourcePosition - first.targetPosition, 1.0f
            };
        for (std::size_t k = 0; k + 1 < anchors.size(); ++k)
        {
            const PeakAnchor lo = anchors[k], hi = anchors[k + 1];
            const int start = ceilClamped(lo.targetPosition, 0, count);
            const int end = ceilClamped(hi.targetPosition, 0, count);
            // Anchors whose targets enclose no whole bin are skipped, which also keeps equal
            // targets from dividing by zero in span.
            if (start >= end)
                continue;
            const float span = 1.0f / (hi.targetPosition - lo.targetPosition);
            const float base = lo.sourcePosition - lo.targetPosition;
            // lift is the change in source offset from one anchor to the next, blended in with a
            // smoothstep whose derivative gives the slope. For sources 10 and 20 with targets 20.5
            // and 40.5, the halfway point reads source 15 with slope 1 - 1.5 * 10/20 = 0.25.
            const float lift = hi.sourcePosition - hi.targetPosition - lo.sourcePosition + lo.targetPosition;
            for (int b = start; b < end; ++b)
            {
                const float r = (static_cast<float>(b) - lo.targetPosition) * span;
                binSources[static_cast<std::size_t>(b)] = { static_cast<float>(b) + base
                                                                + r * r * (3.0f - 2.0f * r) * lift,
                                                            1.0f + 6.0f * r * (1.0f - r) * (span * lift) };
            }
        }
        // Truncating where the other limits round up makes the regions overlap: for a last target
        // of 40.5, bin 40 is written again with the last anchor's offset, and no bin is left
        // unset.
        const float lastWhole = std::trunc(last.targetPosition);
        const int aboveStart = lastWhole <= 0.0f                        ? 0
                               : lastWhole >= static_cast<float>(count) ? count
                                                                        : static_cast<int>(lastWhole);
        for (int b = aboveStart; b < count; ++b)
            binSources[static_cast<std::size_t>(b)] = {
                static_cast<float>(b) + last.sourcePosition - last.targetPosition, 1.0f
            };
    }

    const auto inputAt = [&](std::size_t i) { return st[i].input; };
    const auto previousAt = [&](std::size_t i) { return st[i].previousInput; };
    const auto powerAt = [&](std::size_t i) { return st[i].power; };
    for (std::size_t b = 0; b < bins; ++b)
    {
        const BinSource src = binSources[b];
        const float previousEnergy = targets[b].energy;
        // The slope scales energy for the stretching of the map. Between anchors moved by one
        // factor p, its lowest value is 1.5 / p - 0.5, negative above p = 3, where the map folds
        // back; such bins get no energy, which also keeps the square root below valid.
        targets[b].energy = src.slope > 0.0f ? readAt(src.sourcePosition, count, powerAt) * src.slope : 0.0f;
        targets[b].input = readAt(src.sourcePosition, count, inputAt);
        const Complex p = readAt(src.sourcePosition, count, previousAt);
        // Turns last frame's output by the phase the source gained over the hop. This must finish
        // for all bins before the next loop, which reads predictions from bins above the current
        // one.
        const Complex phase = st[b].output * (targets[b].input * std::conj(p));
        st[b].output = phase / (std::max(previousEnergy, targets[b].energy) + 1e-15f);
    }

    const int farStep = static_cast<int>(std::lround(nf / hf));
    const float h = std::max(hopRatio, 0.5f);
    // At ratios above 2 the distance is drawn from 4 - h to h, centred on 2; for h = 3 that is 1
    // to 3.
    const bool randomRatio = h > 2.0f;
    const float low = 4.0f - h;
    for (int b = 0; b < count; ++b)
    {
        const std::size_t ub = static_cast<std::size_t>(b);
        const BinTarget tgt = targets[ub];
        const float x = binSources[ub].sourcePosition;
        Complex phase;
        if (b > 0)
        {
            const float s = randomRatio ? draw(low, h) : h;
            // Bins below are already final for this frame, while those above still hold their time
            // prediction. Each contributes the input's phase difference across s bins, weighted by
            // magnitude, so strong neighbours decide. The bin's own prediction is not read here;
            // it arrives through the lower bins that used it.
            phase += st[ub - 1].output * (tgt.input * std::conj(readAt(x - s, count, inputAt)));
            if (b >= farStep)
                phase += st[ub - static_cast<std::size_t>(farStep)].output
                         * (tgt.input * std::conj(readAt(x - static_cast<float>(farStep) * s, count, inputAt)));
        }
        if (b < count - 1)
        {
            const float s = randomRatio ? draw(low, h) : h;
            const Complex above = readAt(binSources[ub + 1].sourcePosition - s, count, inputAt);
            phase += st[ub + 1].output * std::conj(targets[ub + 1].input * std::conj(above));
            if (b < count - farStep)
            {
                const std::size_t far = ub + static_cast<std::size_t>(farStep);
                const Complex farAbove =
                    readAt(binSources[far].sourcePosition - static_cast<float>(farStep) * s, count, inputAt);
                phase += st[far].output * std::conj(targets[far].input * std::conj(farAbove));
            }
        }
        float norm = std::norm(phase);
        // With nothing usable from the neighbours, the bin takes the input's own phase; the added
        // constant prevents 0 / 0 in silence.
        if (norm <= 1e-15f)
        {
            phase = tgt.input;
            norm = std::norm(tgt.input) + 1e-15f;
        }
        // Only the angle of phase survives: 3 + 4i with energy 1 becomes 0.6 + 0.8i.
        st[ub].output = phase * std::sqrt(tgt.energy / norm);
    }

    // Stored without the turn, which the next frame applies on entry.
    if (freshAnalysis)
        for (auto& bin : st)
            bin.previousInput = bin.input;
}

} // namespace virn::dsp
