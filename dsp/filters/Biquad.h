#pragma once

#include <array>

namespace virn::dsp
{

// One second-order section, direct form II transposed, a0 normalised to 1.
// Designers only ever write the coefficients, so a section keeps its state through a
// re-design and a setting can change under running audio without a reset.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process(double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // Float audio goes through the section in double and comes back as float.
    float processFloat(float x) noexcept { return static_cast<float>(process(static_cast<double>(x))); }

    // Another section's design, this section's state kept: where one design serves several
    // channels it is worked out once.
    void takeCoefficients(const Biquad& from) noexcept
    {
        b0 = from.b0;
        b1 = from.b1;
        b2 = from.b2;
        a1 = from.a1;
        a2 = from.a2;
    }

    void reset() noexcept { s1 = s2 = 0.0; }
    void clearState() noexcept { reset(); }
    void setIdentity() noexcept
    {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
    }
};

// Analogue prototype numerator {N2, N1, N0} of
//   H(s) = (N2 s^2 + N1 s + N0) / (s^2 + (fp/Qp) s + fp^2),  s = j f (hertz, not radians).
using AnalogueNumerator = std::array<double, 3>;

enum class MatchedKind : int
{
    general = 0,  // all three numerator terms fitted
    lowPass = 1,  // first-order numerator (b2 = 0)
    highPass = 2, // numerator fixed to g (1 - z^-1)^2, only g fitted
};

// Matched design: poles by impulse invariance, numerator fitted to the analogue magnitude
// at 24 log-spaced points from 20 Hz to min(0.46 rate, 20 kHz). Returns false and leaves
// `out` untouched when it refuses (pole at or above 0.45 rate, Q at or below 0.05, no usable
// fit point, a singular fit, a non-positive b0 or a non-finite result); the caller then
// writes a bilinear section. Pure: any thread, no allocation.
bool designMatchedBiquad(Biquad& out, double sampleRate, MatchedKind kind, const AnalogueNumerator& numerator,
                         double poleFrequency, double poleQ) noexcept;

// Peaking section: matched above rate/24 (and at a gain that is not 0 dB), else the
// cookbook bilinear form. Frequencies are floored at 5 Hz and capped at 0.49 rate.
void designPeakingBiquad(Biquad& out, double sampleRate, double frequency, double q, double gainDb) noexcept;

// Audio EQ Cookbook bilinear forms, used wherever the matched design is not taken.
void designBilinearLowPass(Biquad& out, double sampleRate, double frequency, double q) noexcept;
void designBilinearHighPass(Biquad& out, double sampleRate, double frequency, double q) noexcept;
void designBilinearPeaking(Biquad& out, double sampleRate, double frequency, double q, double gainDb) noexcept;

// Low- and high-pass sections as every caller of the chain designs them: matched when the
// nominal frequency is at least rate/24 and the design succeeds, else bilinear. The
// frequency is floored at 5 Hz and capped at 0.49 rate for the design.
void designLowPass(Biquad& out, double sampleRate, double frequency, double q) noexcept;
void designHighPass(Biquad& out, double sampleRate, double frequency, double q) noexcept;

constexpr double butterworthQ = 0.70710678;

} // namespace virn::dsp
