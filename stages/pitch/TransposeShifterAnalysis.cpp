// The transpose shifter's numeric routines: the prediction analysis of the formant path, the
// interpolation of its coefficients, and the search for the splice point of a new grain.
#include "stages/pitch/TransposeShifter.h"

#include <algorithm>
#include <cmath>

namespace virn
{

// Writes reflection coefficients, not direct filter taps, for the window that ends at position.
// The autocorrelation feeds a Levinson-Durbin recursion that raises the order by one per pass;
// near silence gives all zeros.
void TransposeShifter::analyseLpc(uint64_t position, float* out) noexcept
{
    const int w = lpcWindow;
    float* frame = lpcScratch.data();
    for (int i = 0; i < w; ++i)
        frame[i] = preEmphRing[size_t((int64_t(position) + i - w + 1) & int64_t(ringMask))] * lpcWindowTable[size_t(i)];
    double r[lpcOrder + 1];
    for (int j = 0; j <= lpcOrder; ++j)
    {
        float sum = 0.0f;
        for (int i = 0; i < w - j; ++i)
            sum += frame[i] * frame[i + j];
        r[j] = lagWindow[j] * double(sum);
    }
    if (r[0] < 1e-12)
    {
        std::fill(out, out + lpcOrder, 0.0f);
        return;
    }
    // A small share of white noise, 0.03 percent by default, keeps err clear of zero for very
    // tonal input.
    r[0] *= 1.0 + settings.noiseFloor;

    double a[lpcOrder + 1] = { 1.0 };
    double err = r[0];
    for (int m = 0; m < lpcOrder; ++m)
    {
        double acc = r[m + 1];
        for (int i = 1; i <= m; ++i)
            acc += a[i] * r[m + 1 - i];
        // The clamp keeps the magnitude of k below 1, as a stable synthesis filter needs, and err
        // positive for the next division. If r[1] / r[0] is 0.9, the first k is -0.9 and err drops
        // to 0.19 of r[0].
        const double k = std::clamp(-acc / err, -0.995, 0.995);
        out[m] = float(k);
        // The update reads the old coefficients in mirrored order, so they must be copied before a
        // is overwritten.
        double previous[lpcOrder + 1];
        std::copy(a, a + m + 1, previous);
        for (int i = 1; i <= m; ++i)
            a[i] = previous[i] + k * previous[m + 1 - i];
        a[m + 1] = k;
        err *= 1.0 - k * k;
    }
}

// Blends from frame d - 1 to frame d across one hop. With a hop of 128, position 320 gives u =
// 2.5, halfway between frames 1 and 2. numLpcFrames must be above zero, as it is the divisor of
// the ring index.
void TransposeShifter::lpcAt(double position, float* out) const noexcept
{
    const double u = std::floor(position) / double(lpcHop);
    const double d = std::floor(u);
    const float frac = float(u - d);
    const int64_t f = numLpcFrames;
    const int64_t di = int64_t(d);
    const int64_t previous = ((di - 1) % f + f) % f;
    const int64_t now = (di % f + f) % f;
    const float* p = lpcFrames.data() + previous * lpcOrder;
    const float* q = lpcFrames.data() + now * lpcOrder;
    for (int i = 0; i < lpcOrder; ++i)
        out[i] = p[i] + (q[i] - p[i]) * frac;
}

// ref already carries the window and cand does not, so the dot product is windowed once, like both
// energies. The 1e-30 makes silence score 0 instead of dividing by zero.
double TransposeShifter::correlate(const float* window, const float* ref, const float* cand, float energy,
                                   int n) noexcept
{
    float dot = 0.0f, e = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        dot += ref[i] * cand[i];
        e += window[i] * cand[i] * cand[i];
    }
    return double(dot) / std::sqrt(double(e) * double(energy) + 1e-30);
}

double TransposeShifter::findSplice(double grainPos, int direction, double lo, double hi, double preferred,
                                    double& score, bool coarseOnly) noexcept
{
    spliceFound = false;
    const int before = int(settings.pad1Ms * 0.001 * rate);
    const int afterMax = int(settings.pad2Ms * 0.001 * rate);
    // e is the furthest compared position, and after is cut so the comparison stays within written
    // samples, with room for the probe at k + 1. A downward search at 48 kHz ends 288 samples
    // behind, which leaves after = 286.
    const double e = std::max(grainPos, grainPos + double(direction) * std::max(hi, lo));
    const int64_t room = int64_t(double(sampleCounter) - e);
    const int after = room < 2 ? 0 : int(std::min<int64_t>(afterMax, room - 2));
    const int64_t g0 = int64_t(std::floor(grainPos));
    const int n = std::min(before + after, int(scratchRef.size()));

    float* w = scratchWindow.data();
    float* ref = scratchRef.data();
    float* cand = scratchCand.data();
    const double windowScale = 1023.0 / double(n < 3 ? 1 : n - 1);
    float energy = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        w[i] = corrWindow[size_t(std::min(1023, int(windowScale * double(i))))];
        const float h = history[size_t((g0 - before + i) & int64_t(ringMask))];
        ref[i] = h * w[i];
        energy += h * h * w[i];
    }
    refEnergy = energy;

    const auto correlationAt = [&](int64_t offset) {
        const int64_t start = g0 - before + int64_t(direction) * offset;
        for (int i = 0; i < n; ++i)
            cand[i] = history[size_t((start + i) & int64_t(ringMask))];
        return correlate(w, ref, cand, refEnergy, n);
    };

    // Too narrow to search: the single lag is scored and spliceFound stays false.
    if (hi < lo + 1.0)
    {
        score = correlationAt(int64_t(std::lround(lo)));
        return lo;
    }

    // Coarse search on the quarter-rate ring, with running energies.
    const int64_t g = int64_t(std::ceil(lo / 4.0));
    const int64_t h = int64_t(std::floor(hi / 4.0));
    int64_t best = int64_t(std::lround(preferred / 4.0));
    double bestCorr = 0.0;
    {
        const int64_t p = std::max(4, before / 4);
        const int64_t m = p + after / 4;
        const int64_t base = g0 / 4;
        float* s = ref + n; // the decimated reference lives after the full-rate one in its scratch
        const int64_t count = std::max<int64_t>(0, h - g + 1);
        const int64_t stretchLength = m + count;
        if (n + m <= int64_t(scratchRef.size()) && stretchLength <= int64_t(scratchStretch.size()))
        {
            double es = 0.0;
            for (int64_t k = 0; k < m; ++k)
            {
                s[k] = decimated[size_t((base - p + k) & int64_t(decimatedMask))];
                es += double(s[k]) * s[k];
            }
            // start is the earliest sample that a lag needs. The stretch always runs forward in
            // time, so for a backward search l = 0 is the longest lag, h.
            const int64_t start = direction > 0 ? base - p + g : base - p - h;
            float* stretch = scratchStretch.data();
            double* sums = scratchSums.data();
            sums[0] = 0.0;
            for (int64_t k = 0; k < stretchLength; ++k)
            {
                stretch[k] = decimated[size_t((start + k) & int64_t(decimatedMask))];
                sums[k + 1] = sums[k] + double(stretch[k]) * stretch[k];
            }
            double bestValue = -1e9;
            const double span = std::max(1.0, hi - lo);
            for (int64_t l = 0; l < count; ++l)
            {
                const int64_t lag = direction > 0 ? g + l : h - l;
                float dot = 0.0f;
                for (int64_t k = 0; k < m; ++k)
                    dot += s[k] * stretch[l + k];
                const double ec = sums[l + m] - sums[l];
                const double corr = double(dot) / std::sqrt(std::max(0.0, ec) * es + 1e-30);
                // A mild pull toward preferred, about 0.03 over the full range, decides between
                // nearly equal periods: in a span of 1200, lying 300 away costs 0.0075. bestCorr
                // keeps the plain correlation.
                const double value = corr - std::abs(4.0 * double(lag) - preferred) * 0.03 / span;
                if (value > bestValue)
                {
                    bestValue = value;
                    best = lag;
                    bestCorr = corr;
                }
            }
        }
    }
    if (coarseOnly)
    {
        score = bestCorr;
        spliceFound = g < best && best < h;
        return double(4 * best);
    }

    // Fine search on the full-rate history around the coarse answer.
    const int64_t loInt = int64_t(std::ceil(lo));
    const int64_t hiInt = int64_t(std::floor(hi));
    const int64_t centre = 4 * best;
    int64_t k = std::clamp(centre, loInt, std::max(loInt, hiInt));
    // -2 lies below any correlation, so it survives only if the loop had no lag to test; the
    // clamped k is then scored. Five samples each way cover the coarse grid of 4.
    double u = -2.0;
    for (int64_t off = std::max(loInt, centre - 5); off <= std::min(centre + 5, hiInt); ++off)
    {
        const double corr = correlationAt(off);
        if (corr > u)
        {
            u = corr;
            k = off;
        }
    }
    if (u <= -2.0)
        u = correlationAt(k);

    double shift = 0.0;
    if (k > loInt)
    {
        const double v = correlationAt(k - 1);
        const double r = correlationAt(k + 1);
        // For three points on a cosine, (v + r) / 2u is the cosine of its phase step, from which
        // the peak's offset and height follow. With v = 0.90, u = 0.98 and r = 0.94 it is 0.939,
        // giving a shift of about 0.17 and a peak of about 0.982.
        const double cosine = u != 0.0 ? (v + r) / (2.0 * u) : 2.0;
        if (u > 0.2 && cosine > -1.0 && cosine < 0.9999)
        {
            const double sv = std::acos(cosine);
            const double t = std::sin(sv) <= 1e-6 ? 0.0 : std::atan2((r - v) / (2.0 * std::sin(sv)), u) / sv;
            shift = std::clamp(t, -0.5, 0.5);
            if (std::cos(sv * shift) > 0.5)
                u = std::min(1.0, u / std::cos(sv * shift));
        }
        else
        {
            // Where no cosine fits, a parabola through the three points is used, and only if it
            // opens downward; otherwise the shift is 0.
            const double q = v - 2.0 * u + r;
            shift = q < -1e-12 ? std::clamp((v - r) * 0.5 / q, -0.5, 0.5) : 0.0;
            u = std::min(1.0, u - 0.25 * (v - r) * shift);
        }
    }
    // A best lag at either end does not count as found, since the correlation may still rise
    // beyond the range.
    spliceFound = loInt < k && k < hiInt;
    score = u;
    return std::clamp(double(k) + shift, lo, hi);
}

} // namespace virn
