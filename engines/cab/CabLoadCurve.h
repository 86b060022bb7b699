#pragma once

#include <complex>

namespace virn
{

// How the amp's output stage and the speaker impedance shape the voltage on a cabinet,
// relative to the matched load the IR was recorded with; 0 dB at 400 Hz.
class CabLoadCurve
{
public:
    struct Inputs
    {
        int ampTapOhms = 8;
        int cabOhms = 8;
        int sourcePercent = 100;
        int otherCabOhms = 0; // <= 0: no second cabinet
        int otherCabSpeaker = 1;
        bool seriesWiring = false;
        int speaker = 1; // this cabinet's speaker index
    };

    explicit CabLoadCurve(const Inputs& inputs) noexcept;

    bool isFlat() const noexcept { return flat; }

    // The curve in dB at a frequency in Hz.
    double operator()(double frequency) const noexcept;

    // Impedance of an 8 ohm speaker k (clamped to 0..14) at a frequency.
    static std::complex<double> speakerImpedance(int speaker, double frequency) noexcept;

private:
    double gainAt(double frequency) const noexcept;

    Inputs in;
    bool flat = true;
    double reference = 1.0;
};

} // namespace virn
