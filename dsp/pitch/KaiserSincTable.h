#pragma once

namespace virn::dsp
{

// Fractional-delay interpolation over 65 phases (1/64 steps, the last one closing the span)
// of a 24-tap sinc under a Kaiser window (beta 9, half-width 12.5), each phase normalised to
// unit sum: the ring readers of the granular sub-octave and of REDSHIFT. Tap k of phase j sits
// at (k - 11) - j / 64 samples.
struct KaiserSincTable
{
    static constexpr int phases = 65;
    static constexpr int taps = 24;
    float t[phases][taps] {};

    void build() noexcept;

    // Reads ring (mask `mask`) at a fractional position, blending the two neighbouring phases.
    float read(const float* ring, int mask, double position) const noexcept;
};

} // namespace virn::dsp
