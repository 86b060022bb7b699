#pragma once

#include "Triode.h"

namespace virn::refamp
{

// One common-cathode triode stage with the coupling network in front of its grid: the coupling
// capacitor from the previous plate, the grid-leak resistor to ground and the grid stopper, so
// that grid conduction charges the coupling capacitor and shifts the bias as a driven stage does.
struct TriodeStageSpec
{
    TriodeParams tube = tube12AX7;
    double plateR = 100e3;
    double cathodeR = 1.5e3;
    double cathodeC = 22e-6;  // 0: unbypassed
    double couplingC = 22e-9; // 0: driven directly (the first stage's input jack)
    double gridLeakR = 1e6;
    double gridStopR = 68e3;
    double supplyShare = 0.75; // share of the power supply this stage's decoupled B+ sees
};

class TriodeStage
{
public:
    // Settles the stage at its operating point for a supply voltage; returns the plate's quiescent voltage.
    double reset(const TriodeStageSpec& spec, double sampleRate, double supply);

    // One sample: vin is the voltage driving the coupling network (a plate, or the guitar), supply
    // the power supply's present voltage. Returns the plate voltage.
    double process(double vin, double supply) noexcept;

    double quiescentPlate() const noexcept { return vpQuiet; }

private:
    void solvePlate(double vg, double ig, double b) noexcept;

    TriodeStageSpec s;
    double fs = 192000.0;
    double vc = 0.0; // coupling capacitor voltage (source side minus grid side)
    double vg = 0.0;
    double vk = 0.0;
    double vp = 0.0;
    double vpQuiet = 0.0;
};

} // namespace virn::refamp
