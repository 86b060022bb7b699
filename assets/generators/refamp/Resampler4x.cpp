/*
 * Designs one windowed-sinc low-pass and uses it both ways: up() turns one sample into four,
 * down() filters four into one. Each direction keeps its own ring of past samples, so calls must
 * follow signal order until reset() clears both.
 */
#include "Resampler4x.h"

#include <algorithm>
#include <cmath>

namespace virn::refamp
{
namespace
{

double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        // Each term follows from the last, which avoids computing factorials.
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

} // namespace

Resampler4x::Resampler4x()
{
    const double pi = 3.14159265358979323846;
    const double cutoff = 20000.0 / (48000.0 * factor); // cycles per high-rate sample
    const double beta = 8.0;
    const double centre = 0.5 * (taps - 1);
    double sum = 0.0;
    for (int i = 0; i < taps; ++i)
    {
        const double t = i - centre;
        const double sinc = 2.0 * cutoff * (t == 0.0 ? 1.0 : std::sin(2.0 * pi * cutoff * t) / (2.0 * pi * cutoff * t));
        const double r = t / centre;
        const double w = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(beta);
        h[i] = sinc * w;
        sum += h[i];
    }
    // Scaling the taps to sum to one gives unity gain at DC.
    for (auto& c : h)
        c /= sum;
    reset();
}

void Resampler4x::reset() noexcept
{
    upLine.fill(0.0);
    downLine.fill(0.0);
    upPos = downPos = 0;
}

void Resampler4x::up(double x, double* out) noexcept
{
    constexpr int n = taps / factor;
    // Stepping backwards puts the newest sample at upPos, so k counts age; adding n - 1 wraps 0 to
    // 23.
    upPos = (upPos + n - 1) % n;
    upLine[upPos] = x;
    for (int p = 0; p < factor; ++p)
    {
        double acc = 0.0;
        for (int k = 0; k < n; ++k)
            acc += h[k * factor + p] * upLine[(upPos + k) % n];
        // Each phase uses a quarter of the taps, summing to about 1/4, so the factor restores the
        // level.
        out[p] = acc * factor;
    }
}

double Resampler4x::down(const double* in) noexcept
{
    for (int p = 0; p < factor; ++p)
    {
        // All four inputs enter the line, but the sum is needed only once, with in[3] newest.
        downPos = (downPos + taps - 1) % taps;
        downLine[downPos] = in[p];
    }
    double acc = 0.0;
    for (int k = 0; k < taps; ++k)
        acc += h[k] * downLine[(downPos + k) % taps];
    return acc;
}

} // namespace virn::refamp
