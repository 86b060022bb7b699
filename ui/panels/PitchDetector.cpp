#include "ui/panels/PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace virn::ui
{

namespace
{
constexpr int n = PitchDetector::analysisLength;
constexpr int decimatedLength = n / PitchDetector::decimation;
constexpr int window = n / 8;                       // decimated samples per difference
constexpr int maxLagCap = n / 8 - 1;                // 1023
constexpr int refineWindow = std::min(n / 2, 4096); // full-rate samples per difference
constexpr int refineSpan = 6;
constexpr double lowPassHz = 1500.0;
} // namespace

PitchDetector::PitchDetector() : decimated(size_t(decimatedLength)), normalised(size_t(maxLagCap + 2)) {}

double PitchDetector::differenceAt(const float* x, int lag, int length) const
{
    double sum = 0.0;
    for (int j = 0; j < length; ++j)
    {
        const double d = double(x[j]) - double(x[j + lag]);
        sum += d * d;
    }
    return sum;
}

double PitchDetector::detect(const float* x, double sampleRate)
{
    const double r = std::max(sampleRate, 8000.0);

    double energy = 0.0;
    for (int i = 0; i < n; ++i)
        energy += double(x[i]) * double(x[i]);
    if (energy / n < energyFloor)
        return 0.0;

    // Two one-pole low-passes at 1500 Hz keep the decimation by four free of aliases.
    const float a = std::exp(float(-2.0 * 3.14159265358979323846 * lowPassHz) / float(r));
    float y1 = 0.0f, y2 = 0.0f;
    for (int i = 0, k = 0; i < n; ++i)
    {
        y1 = a * y1 + (1.0f - a) * x[i];
        y2 = a * y2 + (1.0f - a) * y1;
        if ((i & (decimation - 1)) == decimation - 1)
            decimated[size_t(k++)] = y2;
    }

    const double rd = r / decimation;
    const int minLag = std::max(2, int(std::floor(rd / highestHz)));
    const int maxLag = std::min(maxLagCap, int(std::floor(rd / lowestHz)));
    if (minLag > maxLag)
        return 0.0;

    // d'(tau) = d(tau) * tau / sum(d(1..tau)): 1 at tau = 0, dips below the threshold at the period.
    const float* ds = decimated.data();
    normalised[0] = 1.0f;
    double running = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        const double d = differenceAt(ds, tau, window);
        running += d;
        normalised[size_t(tau)] = running > 0.0 ? float(d * tau / running) : 1.0f;
    }
    int tau = minLag;
    while (tau <= maxLag && !(normalised[size_t(tau)] < dipThreshold))
        ++tau;
    if (tau > maxLag)
        return 0.0;
    while (tau < maxLag && normalised[size_t(tau + 1)] < normalised[size_t(tau)])
        ++tau;

    const int centre = decimation * tau;
    int best = centre;
    double bestD = 1.0e300;
    for (int lag = std::max(8, centre) - refineSpan; lag <= centre + refineSpan && lag < n - refineWindow; ++lag)
    {
        const double d = differenceAt(x, lag, refineWindow);
        if (d < bestD)
        {
            bestD = d;
            best = lag;
        }
    }
    const auto around = [&](int lag) { return differenceAt(x, lag, std::min(refineWindow, n - lag)); };
    const double below = around(best - 1), above = around(best + 1);
    const double den = below - 2.0 * bestD + above;
    const double offset = std::abs(den) > 1.0e-12 ? 0.5 * (below - above) / den : 0.0;
    return r / (best + offset);
}

} // namespace virn::ui
