/*
 * Turns shelf parameters into biquad coefficients, by closed formulas or, for the high shelf, by a
 * matched design that falls back to them. The closed forms write only the five coefficients,
 * already divided by a0, and leave anything else in the section alone.
 */
#include "dsp/filters/ShelfDesign.h"

#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr double twoPi = 6.283185307179586;
}

double shelfInvQ(double amplitude, double slope) noexcept
{
    // At slope 1 the first term vanishes and the result is sqrt(2), a Q of 0.7071 whatever the
    // amplitude.
    return std::sqrt((amplitude + 1.0 / amplitude) * (1.0 / slope - 1.0) + 2.0);
}

void designCookbookLowShelf(Biquad& out, double sampleRate, double frequency, double amplitude, double invQ) noexcept
{
    // The frequency must stay below half the rate: beyond it sin(w), and with it alpha, turns
    // negative.
    const double w = twoPi * frequency / sampleRate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / 2.0 * invQ;
    const double a = amplitude, sa = 2.0 * std::sqrt(a) * alpha;
    const double a0 = (a + 1) + (a - 1) * c + sa;
    out.b0 = a * ((a + 1) - (a - 1) * c + sa) / a0;
    out.b1 = 2 * a * ((a - 1) - (a + 1) * c) / a0;
    out.b2 = a * ((a + 1) - (a - 1) * c - sa) / a0;
    out.a1 = -2 * ((a - 1) + (a + 1) * c) / a0;
    out.a2 = ((a + 1) + (a - 1) * c - sa) / a0;
}

void designCookbookHighShelf(Biquad& out, double sampleRate, double frequency, double amplitude, double invQ) noexcept
{
    const double w = twoPi * frequency / sampleRate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / 2.0 * invQ;
    const double a = amplitude, sa = 2.0 * std::sqrt(a) * alpha;
    const double a0 = (a + 1) - (a - 1) * c + sa;
    out.b0 = a * ((a + 1) + (a - 1) * c + sa) / a0;
    out.b1 = -2 * a * ((a - 1) + (a + 1) * c) / a0;
    out.b2 = a * ((a + 1) + (a - 1) * c - sa) / a0;
    out.a1 = 2 * ((a - 1) - (a + 1) * c) / a0;
    out.a2 = ((a + 1) - (a - 1) * c - sa) / a0;
}

void designHighShelf(Biquad& out, double sampleRate, double frequency, double amplitude, double invQ,
                     bool tryMatched) noexcept
{
    if (tryMatched)
    {
        const double a = amplitude, sa = std::sqrt(a);
        // The constant terms give A f^2 / (sqrt(A) f)^2 = 1 and the leading term is A^2, so lows
        // pass at unity and highs gain A^2.
        const AnalogueNumerator num { a * a, a * sa * frequency * invQ, a * frequency * frequency };
        if (designMatchedBiquad(out, sampleRate, MatchedKind::general, num, sa * frequency, 1.0 / invQ))
            return;
    }
    designCookbookHighShelf(out, sampleRate, frequency, amplitude, invQ);
}

} // namespace virn::dsp
