/*
 * Computes second-order filter sections from a frequency, a Q and a gain in dB. The cookbook
 * formulas give a section in closed form; design() starts from one and replaces it with a matched
 * fit to the analogue curve where that is tried and succeeds. The shelves are separate and have
 * the cookbook form only.
 */
#include "processor/FixedFilterDesign.h"

#include "dsp/MatchedBiquad.h"

#include <algorithm>
#include <cmath>

namespace virn
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // Divides through by a0, which must not be zero, because the section stores no a0 and takes it
    // as 1.
    dsp::Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2)
    {
        dsp::Biquad s;
        s.b0 = b0 / a0;
        s.b1 = b1 / a0;
        s.b2 = b2 / a0;
        s.a1 = a1 / a0;
        s.a2 = a2 / a0;
        return s;
    }
}

dsp::Biquad FixedFilterDesign::cookbook(Kind kind, double rate, double f, double q, double gainDb)
{
    const double w = twoPi * f / rate;
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    switch (kind)
    {
        case Kind::lowPass:
            return normalised((1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
        case Kind::highPass:
            return normalised((1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
        case Kind::peaking:
        default:
        {
            // The divisor is 40, not 20, because the gain acts twice: a multiplies alpha in the
            // numerator and divides it in the denominator, so the peak reaches a^2. For 12 dB, a
            // is about 2 and the peak about 4.
            const double a = std::pow(10.0, gainDb / 40.0);
            return normalised(1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cw, 1.0 - alpha / a);
        }
    }
}

dsp::Biquad FixedFilterDesign::cookbookHighShelf(double rate, double f, double shelfQ, double gainDb)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = twoPi * f / rate;
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * shelfQ), k = 2.0 * std::sqrt(a) * alpha;
    // The top end reaches a^2, the full gain, while DC stays at 1 and f itself gets a, half the
    // decibels.
    return normalised(a * ((a + 1.0) + (a - 1.0) * cw + k), -2.0 * a * ((a - 1.0) + (a + 1.0) * cw),
                      a * ((a + 1.0) + (a - 1.0) * cw - k), (a + 1.0) - (a - 1.0) * cw + k,
                      2.0 * ((a - 1.0) - (a + 1.0) * cw), (a + 1.0) - (a - 1.0) * cw - k);
}

dsp::Biquad FixedFilterDesign::cookbookLowShelf(double rate, double f, double shelfQ, double gainDb)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = twoPi * f / rate;
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * shelfQ), k = 2.0 * std::sqrt(a) * alpha;
    // The high shelf mirrored: cw changes sign, and b1 and a1 change sign as a whole, which puts
    // a^2 at DC and 1 at the top.
    return normalised(a * ((a + 1.0) - (a - 1.0) * cw + k), 2.0 * a * ((a - 1.0) - (a + 1.0) * cw),
                      a * ((a + 1.0) - (a - 1.0) * cw - k), (a + 1.0) + (a - 1.0) * cw + k,
                      -2.0 * ((a - 1.0) + (a + 1.0) * cw), (a + 1.0) + (a - 1.0) * cw - k);
}

dsp::Biquad FixedFilterDesign::design(Kind kind, double rate, double f0, double q, double gainDb)
{
    // Keeps w below pi. At 48 kHz and Q 0.707, 30 kHz would make alpha about -0.5 and a2 about 3,
    // an unstable section; the limit turns it into 23520 Hz.
    const double f = std::min(f0, 0.49 * rate);
    dsp::Biquad section = cookbook(kind, rate, f, q, gainDb);
    if (triesMatchedFit(rate, f0))
    {
        // Analogue prototypes over the pole pair at f: low-pass f^2 / (...), high-pass s^2 / (...);
        // the peaking numerator carries the gain, its pole Q being Q x A as in the cookbook.
        const double a = std::pow(10.0, gainDb / 40.0);
        const double lowPass[3] = { 0.0, 0.0, f * f };
        const double highPass[3] = { 1.0, 0.0, 0.0 };
        const double peak[3] = { 1.0, f * a / q, f * f };
        dsp::Biquad matched;
        const bool fitted = kind == Kind::lowPass    ? dsp::designMatchedBiquad(matched, rate, 1, lowPass, f, q)
                            : kind == Kind::highPass ? dsp::designMatchedBiquad(matched, rate, 2, highPass, f, q)
                                                     : dsp::designMatchedBiquad(matched, rate, 0, peak, f, q * a);
        // A failed fit leaves the cookbook section in place.
        if (fitted)
            section = matched;
    }
    section.clearState();
    return section;
}

// Per-sample factor that decays to 1/e in the given time: 10 ms at 48 kHz is 480 samples and gives
// about 0.9979.
double FixedFilterDesign::onePole(double seconds, double rate) { return std::exp(-1.0 / (seconds * rate)); }

} // namespace virn
