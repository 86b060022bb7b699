/*
 * Supplies the doubler's signal blocks: filter designs, a fractional delay line and a
 * loudness-matching gain. The designs are computed in double and stored as float coefficients,
 * which the per-sample code then runs. The normaliser weights mid and side, tracks their energies
 * and returns a gain for the caller to apply. Each prepare must run before its per-sample method,
 * as it sets the sizes and coefficients used there.
 */
#include "stages/post/DoublerParts.h"

#include "dsp/filters/Biquad.h"

#include <algorithm>
#include <cmath>

namespace virn::doubler
{
namespace
{
// Leaves s1 and s2 alone, so a redesign keeps the filter's history.
void copyFrom(Section& s, const dsp::Biquad& b)
{
    s.b0 = float(b.b0);
    s.b1 = float(b.b1);
    s.b2 = float(b.b2);
    s.a1 = float(b.a1);
    s.a2 = float(b.a2);
}

// The BS.1770 pre-filter in its bilinear form: a high shelf, then a high-pass.
void kWeighting(Section (&k)[2], double rate)
{
    {
        const double K = std::tan(5284.078578647628 / rate), Q = 0.7071752, Vh = 1.5848647, Vb = 1.2587209;
        const double a0 = 1.0 + K / Q + K * K;
        k[0].b0 = float((Vh + Vb * K / Q + K * K) / a0);
        k[0].b1 = float(2.0 * (K * K - Vh) / a0);
        k[0].b2 = float((Vh - Vb * K / Q + K * K) / a0);
        k[0].a1 = float(2.0 * (K * K - 1.0) / a0);
        k[0].a2 = float((1.0 - K / Q + K * K) / a0);
    }
    {
        const double K = std::tan(119.8061151453059 / rate), Q = 0.5003270;
        const double a0 = 1.0 + K / Q + K * K;
        // The numerator is not divided by a0: mid and side share this scale, so it cancels in the
        // gain ratio.
        k[1].b0 = 1.0f;
        k[1].b1 = -2.0f;
        k[1].b2 = 1.0f;
        k[1].a1 = float(2.0 * (K * K - 1.0) / a0);
        k[1].a2 = float((1.0 - K / Q + K * K) / a0);
    }
}
} // namespace

void Section::lowPass(double rate, double hz, double q)
{
    dsp::Biquad b;
    dsp::designBilinearLowPass(b, rate, hz, q);
    copyFrom(*this, b);
}

void Section::highPass(double rate, double hz, double q)
{
    dsp::Biquad b;
    dsp::designBilinearHighPass(b, rate, hz, q);
    copyFrom(*this, b);
}

void Line::prepare(int needed)
{
    int n = 1;
    // Rounding up to a power of two lets the mask wrap indices, negative ones included: 1000 gives
    // 1024 slots, mask 1023.
    while (n < needed)
        n <<= 1;
    data.assign(static_cast<size_t>(n), 0.0f);
    mask = n - 1;
    write = 0;
}

void Line::clear() noexcept { std::fill(data.begin(), data.end(), 0.0f); }

float Line::read(double d) const noexcept
{
    d = std::clamp(d, 0.0, static_cast<double>(mask - 3));
    const int n = static_cast<int>(d);
    const double f = d - n;
    // Below one sample there is nothing newer to interpolate with: the newest sample.
    if (n == 0)
        return data[static_cast<size_t>((write - 1) & mask)];
    int base;
    double t;
    if (f > 0.0)
    {
        // Counts from the older neighbour towards the newer: d = 2.25 gives n = 2, base = write -
        // 3 and t = 0.75, which lands 2.25 behind write.
        base = write - n - 1;
        t = 1.0 - f;
    }
    else
    {
        base = write - n;
        t = 0.0;
    }
    const auto y = [&](int i) { return static_cast<double>(data[static_cast<size_t>(i & mask)]); };
    const double ym1 = y(base - 1), y0 = y(base), y1 = y(base + 1), y2 = y(base + 2);
    const double c1 = (y1 - ym1) / 2.0;
    const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - y2 / 2.0;
    const double c3 = (y2 - ym1) / 2.0 + 1.5 * (y0 - y1);
    return static_cast<float>(y0 + t * (c1 + t * (c2 + t * c3)));
}

void WidthNormaliser::prepare(double rate)
{
    kWeighting(midK, rate);
    kWeighting(sideK, rate);
    // Time constants of 0.8 s for the energies and 30 ms for the mono glide, assuming one process
    // call per sample.
    energyK = float(1.0 - std::exp(-1.0 / (0.8 * rate)));
    monoK = float(1.0 - std::exp(-1.0 / (0.03 * rate)));
    reset();
}

void WidthNormaliser::reset() noexcept
{
    for (auto& s : midK)
        s.clear();
    for (auto& s : sideK)
        s.clear();
    midEnergy = sideEnergy = 0;
    lastGain = 1;
}

float WidthNormaliser::process(float mid, float side, float width, float reference, bool mono) noexcept
{
    const float m = midK[1].run(midK[0].run(mid));
    const float s = sideK[1].run(sideK[0].run(side));
    midEnergy += energyK * (double(m) * m - midEnergy);
    sideEnergy += energyK * (double(s) * s - sideEnergy);
    const float target = mono ? 1.0f : 0.0f;
    D += (target - D) * monoK;
    // The glide only creeps towards its target; the snap lets the exact D == 0 test below succeed.
    if (std::fabs(D - target) < 1e-5f)
        D = target;
    const float c = (1.0f - D) * width;
    float gain;
    if (D == 0.0f && std::fabs(c - reference) < 1e-4f)
        gain = 1.0f;
    else
    {
        const double den = double(c) * c * sideEnergy + midEnergy;
        // With both energies 1 and reference 1, c = 0 gives sqrt(2 / 1), about 1.41, and c = 2
        // gives sqrt(2 / 5), about 0.63. Near silence the last gain holds, which avoids dividing
        // by zero.
        gain = den <= 1e-12
                   ? lastGain
                   : std::clamp(float(std::sqrt((double(reference) * reference * sideEnergy + midEnergy) / den)), 0.5f,
                                2.0f);
    }
    lastGain = gain;
    return gain;
}

} // namespace virn::doubler
