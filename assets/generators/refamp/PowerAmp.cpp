#include "PowerAmp.h"

#include <algorithm>
#include <cmath>

namespace virn::refamp
{
namespace
{

// The screens draw about an eighth of the plate current from the same supply.
constexpr double supplyDrawPerPlate = 1.12;

} // namespace

void PowerAmp::reset(const PowerAmpSpec& spec, double sampleRate)
{
    s = spec;
    fs = sampleRate;
    g1 = {};
    g2 = {};
    d = 0.0;
    // The supply at idle, exactly as process() will hold it: both tubes at their idle current
    // and the preamp draw through the source resistance. Anything else would start the amp
    // with a settling thump that the preamp's gain turns into a burst of noise.
    b = s.supply - s.sagR * (2.0 * s.idleCurrent * supplyDrawPerPlate + s.preampDraw);
    // The preamp sits behind its own chain of decoupling filters (tenths of a second), which
    // hold it at the idle supply: what sag reaches it is small and far slower than the ~85 ms a
    // capture's network can see, and following it here set an error floor above the quality
    // bar for the high-gain amp (its four stages turn a few volts of bias shift into a change of
    // clipping that lasts half a second). The sag stays where it is heard, in the power stage.
    preSupply = b;
    // Bias for the idle current, by bisection on the grid voltage.
    double lo = -150.0, hi = 0.0;
    for (int i = 0; i < 80; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        const double ip = pentodeCurrent(s.tube, mid, b * s.screenShare, b).ip;
        (ip > s.idleCurrent ? hi : lo) = mid;
    }
    gridBias = 0.5 * (lo + hi);
    // At rest the coupling capacitors hold the bias between the inverter and the grids.
    g1.vg = g2.vg = gridBias;
    g1.vc = g2.vc = -gridBias;

    const double pi = 3.14159265358979323846;
    const double k = std::tan(pi * s.lowHz / fs);
    hpA = (1.0 - k) / (1.0 + k);
    hpB = 1.0 / (1.0 + k);
    hpX = hpY = 0.0;
    const double w = std::tan(pi * std::min(s.highHz, 0.45 * fs) / fs);
    const double n = 1.0 / (1.0 + w / s.highQ + w * w);
    lb0 = w * w * n;
    lb1 = 2.0 * lb0;
    lb2 = lb0;
    la1 = 2.0 * (w * w - 1.0) * n;
    la2 = (1.0 - w / s.highQ + w * w) * n;
    lz1 = lz2 = 0.0;
}

double PowerAmp::driveGrid(Grid& g, double vin) noexcept
{
    // The coupling capacitor from the inverter, the grid leak to the bias supply, the stopper to
    // the grid; the power tube's grid conducts on peaks and charges the capacitor (blocking).
    const double a = s.couplingC * fs;
    const double rs = s.gridStopR;
    const double gx = a + 1.0 / s.gridLeakR;
    const double drive = a * (vin - g.vc) + gridBias / s.gridLeakR;
    for (int it = 0; it < 8; ++it)
    {
        const auto c = gridCurrent(g.vg);
        const double vx = g.vg + c.ig * rs;
        const double f = vx * gx + c.ig - drive;
        const double step = f / ((1.0 + c.slope * rs) * gx + c.slope);
        g.vg -= step;
        if (std::abs(step) < 1e-9)
            break;
    }
    const double vx = g.vg + gridCurrent(g.vg).ig * rs;
    g.vc = vin - vx;
    return g.vg;
}

double PowerAmp::process(double vin) noexcept
{
    const double a = s.inverterSwing * std::tanh(s.inverterGain * vin / s.inverterSwing);
    const double vg1 = driveGrid(g1, a * (1.0 + s.inverterImbalance));
    const double vg2 = driveGrid(g2, -a * (1.0 - s.inverterImbalance));

    const double r = s.plateLoad / 4.0;
    const double screen = b * s.screenShare;
    // f(d) = d - (ip1 - ip2) rises with a slope of at least one, so the root lies within |f| of
    // any guess and a bracket can be kept. Plain Newton steps across the knee of the plate curve
    // where the tubes bottom out and, on hard chords, swung between two branches for good,
    // leaving the difference current wherever the iterations ran out: an output that jumped with
    // the smallest change of input. Steps that leave the bracket bisect it instead.
    double lo = -1e30, hi = 1e30;
    for (int it = 0; it < 60; ++it)
    {
        const auto c1 = pentodeCurrent(s.tube, vg1, screen, b - d * r);
        const auto c2 = pentodeCurrent(s.tube, vg2, screen, b + d * r);
        const double f = d - (c1.ip - c2.ip);
        if (f > 0.0)
        {
            hi = std::min(hi, d);
            lo = std::max(lo, d - f);
        }
        else
        {
            lo = std::max(lo, d);
            hi = std::min(hi, d - f);
        }
        const double newton = d - f / (1.0 + r * (c1.dVp + c2.dVp));
        const double next = newton > lo && newton < hi ? newton : 0.5 * (lo + hi);
        const bool done = std::abs(next - d) < 1e-10 || hi - lo < 1e-10;
        d = next;
        if (done)
            break;
    }
    const double ip1 = pentodeCurrent(s.tube, vg1, screen, b - d * r).ip;
    const double ip2 = pentodeCurrent(s.tube, vg2, screen, b + d * r).ip;
    // The filter capacitor charges through the source resistance and feeds the tubes, their
    // screens and the preamp.
    const double load = supplyDrawPerPlate * (ip1 + ip2) + s.preampDraw;
    const double cf = s.filterC * fs;
    b = (b * cf + s.supply / s.sagR - load) / (cf + 1.0 / s.sagR);

    const double turns = std::sqrt(s.plateLoad / s.speakerR);
    const double secondary = d * s.plateLoad / 2.0 / turns;
    // Band limits of the transformer.
    const double hp = hpB * (secondary - hpX) + hpA * hpY;
    hpX = secondary;
    hpY = hp;
    const double y = lb0 * hp + lz1;
    lz1 = lb1 * hp - la1 * y + lz2;
    lz2 = lb2 * hp - la2 * y;
    return y;
}

} // namespace virn::refamp
