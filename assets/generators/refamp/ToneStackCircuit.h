#pragma once

#include <array>

namespace virn::refamp
{

// The passive treble/bass/middle tone stack of the classic American and British amps, as a
// circuit: the treble capacitor C1 to the top of the treble pot (R1, output at its wiper), the
// slope resistor R4 to the node where the bass capacitor C2 (to the bottom of the treble pot)
// and the middle capacitor C3 (to the top of the middle pot) meet, the bass pot R2 as a variable
// resistor from the treble pot's bottom to the middle pot's top, the middle pot R3 as a variable
// resistor to ground, and the next grid's leak resistor as the load on the wiper. The stack is
// driven from a low impedance (a cathode follower, or a plate through a small resistance).
struct ToneStackSpec
{
    double r1 = 250e3, r2 = 1e6, r3 = 25e3, r4 = 56e3;
    double c1 = 250e-12, c2 = 20e-9, c3 = 20e-9;
    double load = 1e6;
};

// Knob positions 0..1; bass follows an audio taper, as the pots do.
struct ToneStackKnobs
{
    double treble = 0.5, bass = 0.5, middle = 0.5;
};

// The circuit's element values at a knob setting, for the solver and for anyone who wants to
// analyse the same circuit independently.
struct ToneStackElements
{
    double c1, c2, c3;
    double trebleTop, trebleBottom; // the treble pot either side of the wiper
    double bassR, middleR, slopeR, loadR;
};

ToneStackElements toneStackElements(const ToneStackSpec& spec, const ToneStackKnobs& knobs) noexcept;

// Nodal analysis with trapezoidal companion models of the three capacitors: the five unknown
// node voltages come from one constant 5 x 5 system per knob setting, inverted once.
class ToneStackCircuit
{
public:
    void prepare(const ToneStackSpec& spec, const ToneStackKnobs& knobs, double sampleRate);
    void reset() noexcept;
    double process(double vin) noexcept;

private:
    // Nodes: 0 treble top, 1 wiper (output), 2 treble bottom, 3 slope junction, 4 middle top.
    std::array<std::array<double, 5>, 5> inverse {};
    ToneStackElements e {};
    double g1 = 0.0, g2 = 0.0, g3 = 0.0;
    // Capacitor history currents (trapezoidal).
    double h1 = 0.0, h2 = 0.0, h3 = 0.0;
    std::array<double, 5> v {};
};

} // namespace virn::refamp
