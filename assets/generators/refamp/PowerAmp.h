#pragma once

#include "Triode.h"

namespace virn::refamp
{

// The long-tailed-pair phase inverter, a push-pull pair of beam tubes on a centre-tapped output
// transformer, and the power supply that sags under their current.
struct PowerAmpSpec
{
    PentodeParams tube = tube6L6;
    double supply = 450.0;       // unloaded B+, V
    double sagR = 60.0;          // source resistance of rectifier and mains transformer, Ohm
    double filterC = 40e-6;      // first filter capacitor, F
    double idleCurrent = 0.035;  // per tube; the bias is found for it
    double plateLoad = 4000.0;   // plate to plate, Ohm
    double screenShare = 0.97;   // screen supply against the plate supply
    double inverterGain = 28.0;  // the long-tailed pair's gain to each output
    double inverterSwing = 70.0; // where the pair runs out of tail current, V
    double inverterImbalance = 0.04;
    double couplingC = 22e-9;
    double gridLeakR = 220e3;
    double gridStopR = 1.5e3;
    double speakerR = 8.0;
    double lowHz = 55.0;    // primary inductance against the source impedance
    double highHz = 9000.0; // leakage inductance and winding capacitance
    double highQ = 0.8;
    double preampDraw = 0.004; // current of the preamp stages, A
};

class PowerAmp
{
public:
    void reset(const PowerAmpSpec& spec, double sampleRate);
    // One sample of the inverter's input (V); returns the speaker voltage.
    double process(double vin) noexcept;
    // The supply as the preamp sees it behind its decoupling filters: the idle supply.
    double preampSupply() const noexcept { return preSupply; }
    double plateSupply() const noexcept { return b; }
    double bias() const noexcept { return gridBias; }

private:
    struct Grid
    {
        double vc = 0.0, vg = 0.0;
    };
    double driveGrid(Grid& g, double vin) noexcept;

    PowerAmpSpec s;
    double fs = 192000.0;
    double gridBias = -40.0;
    double b = 450.0;
    double preSupply = 450.0;
    double d = 0.0; // difference of the plate currents
    Grid g1, g2;
    // Output transformer: one-pole high-pass, two-pole low-pass (transposed direct form II).
    double hpA = 0.0, hpB = 0.0, hpX = 0.0, hpY = 0.0;
    double lb0 = 0, lb1 = 0, lb2 = 0, la1 = 0, la2 = 0, lz1 = 0, lz2 = 0;
};

} // namespace virn::refamp
