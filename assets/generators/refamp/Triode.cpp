/*
 * Evaluates tube currents in closed form and returns them with analytic slopes, so a caller's
 * Newton iteration needs no finite differences. The two plate models share one shape, a
 * softplus-smoothed drive raised to a power, and the grid current uses the same softplus and
 * sigmoid pair.
 */
#include "Triode.h"

#include <algorithm>
#include <cmath>

namespace virn::refamp
{
namespace
{

// Above 30 the term left out is below 1e-13, and skipping exp keeps a large x from overflowing to
// infinity.
double softplus(double x) noexcept { return x > 30.0 ? x : std::log1p(std::exp(x)); }
double sigmoid(double x) noexcept { return 1.0 / (1.0 + std::exp(-x)); }

} // namespace

TubeCurrent triodeCurrent(const TriodeParams& t, double vgk, double vpk) noexcept
{
    if (vpk <= 0.0)
        return { 0.0, 0.0, 0.0 };
    const double s = std::sqrt(t.kvb + vpk * vpk);
    const double u = t.kp * (1.0 / t.mu + vgk / s);
    const double sp = softplus(u);
    const double sg = sigmoid(u);
    const double e1 = vpk / t.kp * sp;
    // Deep cutoff returns zeros here because dIdE below divides by e1.
    if (e1 <= 1e-12)
        return { 0.0, 0.0, 0.0 };
    const double ip = 2.0 * std::pow(e1, t.ex) / t.kg1;
    const double dIdE = t.ex * ip / e1;
    const double dEdVg = vpk * sg / s;
    const double dEdVp = sp / t.kp - vpk * vpk * vgk * sg / (s * s * s);
    return { ip, dIdE * dEdVg, dIdE * dEdVp };
}

TubeCurrent pentodeCurrent(const PentodeParams& t, double vg1k, double vg2k, double vpk) noexcept
{
    vg2k = std::max(vg2k, 1.0);
    const double u = t.kp * (1.0 / t.mu + vg1k / vg2k);
    const double sp = softplus(u);
    const double e1 = vg2k / t.kp * sp;
    if (e1 <= 1e-12)
        return { 0.0, 0.0, 0.0 };
    // The plate voltage acts through this knee alone: at vpk = kvb the arctangent is pi/4, half
    // its limit.
    const double knee = vpk > 0.0 ? std::atan(vpk / t.kvb) : 0.0;
    const double base = 2.0 * std::pow(e1, t.ex) / t.kg1;
    const double dEdVg = sigmoid(u);
    const double dKnee = vpk > 0.0 ? (1.0 / t.kvb) / (1.0 + (vpk / t.kvb) * (vpk / t.kvb)) : 0.0;
    return { base * knee, t.ex * base / e1 * dEdVg * knee, base * dKnee };
}

GridCurrent gridCurrent(double vgk) noexcept
{
    constexpr double vt = 0.1;
    constexpr double g = 1.0 / 1000.0;
    const double x = vgk / vt;
    return { g * vt * softplus(x), g * sigmoid(x) };
}

} // namespace virn::refamp
