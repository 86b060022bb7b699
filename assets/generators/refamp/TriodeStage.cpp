/*
 * Simulates one triode stage sample by sample: the grid node is solved first, against the cathode
 * voltage left by the previous sample, and its voltage and current then feed a two-unknown Newton
 * solve for plate and cathode. The stored voltages serve as capacitor memory and as starting
 * guesses, so reset must run before process and samples must arrive in order.
 */
#include "TriodeStage.h"

#include <algorithm>
#include <cmath>

namespace virn::refamp
{

double TriodeStage::reset(const TriodeStageSpec& spec, double sampleRate, double supply)
{
    s = spec;
    fs = sampleRate;
    vg = 0.0;
    vk = 1.0;
    vp = supply * s.supplyShare * 0.6;
    // Quiescent point: the cathode capacitor at rest, no signal on the grid.
    const double ck = s.cathodeC;
    // With no capacitance gk is zero, so the solve heads for the DC point directly instead of
    // creeping there as the capacitor charges.
    s.cathodeC = 0.0;
    for (int i = 0; i < 200; ++i)
        solvePlate(0.0, 0.0, supply * s.supplyShare);
    s.cathodeC = ck;
    vpQuiet = vp;
    // The stage is fed the previous plate's swing about its resting point, so the coupling
    // capacitor starts empty.
    vc = 0.0;
    return vpQuiet;
}

void TriodeStage::solvePlate(double grid, double ig, double b) noexcept
{
    const double gk = s.cathodeC * fs;
    // The iteration overwrites vk, so the previous sample's value is kept for the backward Euler
    // capacitor current.
    const double vkPrev = vk;
    for (int it = 0; it < 12; ++it)
    {
        const auto c = triodeCurrent(s.tube, grid - vk, vp - vk);
        const double f1 = (b - vp) / s.plateR - c.ip;
        const double f2 = c.ip + ig - vk / s.cathodeR - gk * (vk - vkPrev);
        const double j11 = -1.0 / s.plateR - c.dVp;
        const double j12 = c.dVg + c.dVp;
        const double j21 = c.dVp;
        const double j22 = -c.dVg - c.dVp - 1.0 / s.cathodeR - gk;
        const double det = j11 * j22 - j12 * j21;
        // Written this way round so that a NaN determinant also leaves the loop.
        if (!(std::abs(det) > 0.0))
            break;
        double dp = (-f1 * j22 + f2 * j12) / det;
        double dk = (-f2 * j11 + f1 * j21) / det;
        const double limit = 40.0;
        const double m = std::max(std::abs(dp), std::abs(dk));
        // Both steps shrink by one factor, which keeps their direction: dp = 100 and dk = 10
        // become 40 and 4.
        if (m > limit)
        {
            dp *= limit / m;
            dk *= limit / m;
        }
        vp += dp;
        vk += dk;
        if (m < 1e-7)
            break;
    }
}

double TriodeStage::process(double vin, double supply) noexcept
{
    const double b = supply * s.supplyShare;
    const double rs = s.gridStopR;
    double ig = 0.0;
    if (s.couplingC > 0.0)
    {
        // Grid node: a (vin - vcPrev - vx) = vx / Rleak + ig, vx = vg + ig Rstop.
        const double a = s.couplingC * fs;
        const double drive = a * (vin - vc);
        const double gx = a + 1.0 / s.gridLeakR;
        for (int it = 0; it < 30; ++it)
        {
            const auto g = gridCurrent(vg - vk);
            const double vx = vg + g.ig * rs;
            const double f = vx * gx + g.ig - drive;
            const double df = (1.0 + g.slope * rs) * gx + g.slope;
            const double step = f / df;
            vg -= step;
            if (std::abs(step) < 1e-9)
                break;
        }
        // The last step moved vg after g was evaluated, so the current is taken again before vc
        // and the plate solve use it.
        const auto g = gridCurrent(vg - vk);
        ig = g.ig;
        vc = vin - (vg + ig * rs);
    }
    else
    {
        for (int it = 0; it < 30; ++it)
        {
            const auto g = gridCurrent(vg - vk);
            const double f = vg + g.ig * rs - vin;
            const double step = f / (1.0 + g.slope * rs);
            vg -= step;
            if (std::abs(step) < 1e-9)
                break;
        }
        ig = gridCurrent(vg - vk).ig;
    }
    solvePlate(vg, ig, b);
    return vp;
}

} // namespace virn::refamp
