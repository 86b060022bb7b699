#pragma once

#include <array>
#include <vector>

namespace virn::refamp
{

// Four-times up- and down-sampling through one Kaiser-windowed sinc low-pass at 20 kHz of the
// base rate of 48 kHz (96 taps at the high rate), for the nonlinear stages to run well above
// the band their harmonics fold into.
class Resampler4x
{
public:
    static constexpr int factor = 4;
    static constexpr int taps = 96;
    // Up and down through the linear-phase filter delay (taps - 1) / 2 high-rate samples each,
    // less the factor - 1 by which down() takes its output at the newest of its four inputs:
    // the round trip is taps - factor high-rate samples. The offline renders take exactly this
    // off; taking more would hand the captures an output that leads its input, which no causal
    // network can follow in the top octave.
    static constexpr int baseLatency = (taps - factor) / factor;
    static_assert((taps - factor) % factor == 0, "the round trip must be whole base-rate samples");

    Resampler4x();
    void reset() noexcept;
    // One base-rate sample in, four high-rate samples out.
    void up(double x, double* out) noexcept;
    // Four high-rate samples in, one base-rate sample out.
    double down(const double* in) noexcept;

private:
    std::array<double, taps> h {};
    std::array<double, taps / factor> upLine {};
    int upPos = 0;
    std::array<double, taps> downLine {};
    int downPos = 0;
};

} // namespace virn::refamp
