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
constexpr double refineCutoffHarmonic = 2.0; // of the rough pitch
} // namespace

PitchDetector::PitchDetector()
    : decimated(size_t(decimatedLength)), normalised(size_t(maxLagCap + 2)), refineBuffer(size_t(n))
{
}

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

const float* PitchDetector::lowPassedForRefine(const float* x, int period)
{
    const double a = std::exp(-2.0 * 3.14159265358979323846 * refineCutoffHarmonic / period);
    double y1 = 0.0, y2 = 0.0;
    const auto step = [&](float in) {
        y1 = a * y1 + (1.0 - a) * double(in);
        y2 = a * y2 + (1.0 - a) * y1;
    };
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < period; ++i)
            step(x[i]);
    for (int i = 0; i < n; ++i)
    {
        step(x[i]);
        refineBuffer[size_t(i)] = float(y2);
    }
    return refineBuffer.data();
}

int PitchDetector::comparisonStart(const float* x, int period)
{
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += double(x[i]);
    mean /= n;
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::abs(double(x[i]) - mean));
    int first = 0;
    while (first < n && std::abs(double(x[first]) - mean) < 0.5 * peak)
        ++first;
    if (first == 0)
        return 0;
    // The lags compared need half a window of samples after the start at the least.
    const int latest = n - (period + refineSpan + 1) - refineWindow / 2;
    return std::max(0, std::min(first + period / 2, latest));
}

PitchDetector::Refinement PitchDetector::refine(const float* y, int available, int length, int centre) const
{
    int best = centre;
    double bestD = 1.0e300;
    for (int lag = std::max(8, centre) - refineSpan; lag <= centre + refineSpan && lag < available - length; ++lag)
    {
        const double d = differenceAt(y, lag, length);
        if (d < bestD)
        {
            bestD = d;
            best = lag;
        }
    }
    const auto around = [&](int lag) { return differenceAt(y, lag, std::min(length, available - lag)); };
    const double below = around(best - 1), above = around(best + 1);
    const double den = below - 2.0 * bestD + above;
    const double offset = std::abs(den) > 1.0e-12 ? 0.5 * (below - above) / den : 0.0;
    double energy = 0.0;
    for (int j = 0; j < length && j + best < available; ++j)
        energy += double(y[j]) * double(y[j]) + double(y[j + best]) * double(y[j + best]);
    return { best + offset, energy > 0.0 ? bestD / energy : 1.0 };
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

    // A stiff string's partials run sharp of its harmonics, the more the higher they are, and the
    // full-rate difference weighs each partial by the square of its frequency: on the raw input a
    // bright wound string reads 8 to 26 cents sharp. Two one-pole low-passes leave the fundamental
    // and the lowest partials in charge, and a linear filter keeps the period as it is. They sit
    // at twice the rough pitch, not at the pitch itself, so that they ring only briefly after a
    // pluck's onset inside the window. They start from the state that the note's own period,
    // played twice, leaves in them, so the window begins without a transient of their own.
    const float* refineInput = lowPassedForRefine(x, centre);
    Refinement chosen = refine(refineInput, n, refineWindow, centre);

    // A pluck inside the window leaves silence or the string's last note before it, and the
    // filters ring for a moment after it: comparing those samples with the note pulls the period
    // by up to 25 cents on a low string, and the needle starts from that reading. Half a period
    // after the window first reaches half its peak the samples hold only the new note. That
    // later comparison is taken when it finds the note at least twice as periodic; a steady note
    // keeps the whole window, and a window that reaches back to the string's last pitch, which
    // the rough search found, keeps comparing that pitch.
    if (const int start = comparisonStart(x, centre); start > 0)
    {
        const int available = n - start;
        const int length = std::min(refineWindow, available - (centre + refineSpan + 1));
        const Refinement later = refine(refineInput + start, available, length, centre);
        if (later.mismatch < 0.5 * chosen.mismatch)
            chosen = later;
    }
    return r / chosen.period;
}

} // namespace virn::ui
