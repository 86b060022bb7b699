/*
 * Filters one sample at a time through two state values, with setters that compute the
 * coefficients for a pass or peak shape. A new section passes its input unchanged. The setters
 * leave the state alone, so a section can be retuned while it runs, and clearState is the separate
 * step back to silence.
 */
#pragma once

#include <cmath>

namespace virn::dsp
{

// A second-order section in single precision (direct form II transposed, a0 = 1), for the
// ensemble's many per-sample sections. Coefficients are designed in double and stored as float.
struct FloatBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, s1 = 0.0f, s2 = 0.0f;

    float process(float x) noexcept
    {
        const float y = b0 * x + s1;
        // s1 takes the old s2, so it must be updated first.
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void clearState() noexcept { s1 = s2 = 0.0f; }

    void setHighPass(double hz, double rate) noexcept { setPass(hz, rate, true); }
    void setLowPass(double hz, double rate) noexcept { setPass(hz, rate, false); }
    // alphaDivisor is 2q.
    void setPeak(double hz, double rate, double alphaDivisor, double gainDb) noexcept
    {
        const double w = 2.0 * 3.14159265358979323846 * hz / rate;
        // The gain at hz is A squared, so 6 dB gives A = 1.41 and a gain of 2. At 0 dB numerator
        // and denominator are equal and the signal passes unchanged.
        const double A = std::pow(10.0, gainDb / 40.0);
        const double alpha = std::sin(w) / alphaDivisor;
        const double n = 1.0 + alpha / A;
        b0 = static_cast<float>((1.0 + alpha * A) / n);
        b1 = a1 = static_cast<float>(-2.0 * std::cos(w) / n);
        b2 = static_cast<float>((1.0 - alpha * A) / n);
        a2 = static_cast<float>((1.0 - alpha / A) / n);
    }

private:
    void setPass(double hz, double rate, bool high) noexcept
    {
        const double w = 2.0 * 3.14159265358979323846 * hz / rate;
        const double c = std::cos(w);
        // Dividing by the root of 2 makes a Butterworth response, 3 dB down at hz. hz must lie
        // between 0 and half the rate to keep alpha positive, which stability needs.
        const double alpha = std::sin(w) / 1.4142;
        const double n = 1.0 + alpha;
        const double edge = high ? (1.0 + c) : (1.0 - c);
        b0 = b2 = static_cast<float>(edge / 2.0 / n);
        b1 = static_cast<float>((high ? -edge : edge) / n);
        a1 = static_cast<float>(-2.0 * c / n);
        a2 = static_cast<float>((1.0 - alpha) / n);
    }
};

} // namespace virn::dsp
