/*
 * Treats the amp tap as a source resistance feeding the speaker impedance, and compares the
 * cabinet's share of that voltage divider with the share a matched cabinet would get. The
 * constructor settles whether the load is matched and stores the ratio at 400 Hz; the call
 * operator then gives other frequencies in dB against it.
 */
#include "engines/cab/CabLoadCurve.h"

#include "engines/cab/SpeakerTable.h"

#include <algorithm>
#include <cmath>

namespace virn
{

using Complex = std::complex<double>;

Complex CabLoadCurve::speakerImpedance(int speaker, double frequency) noexcept
{
    const auto& e = speakerElectrical(speaker);
    const double f = std::max(frequency, 1.0);
    // Lossy voice coil: a semi-inductance of order 0.6 (phase 54 degrees).
    const Complex zl = e.inductanceH * 1.25 * 2.0 * 3.141592653589793 * 1000.0 * std::pow(f / 1000.0, 0.6)
                       * Complex(0.5877852522924731, 0.8090169943749475);
    // The resonance as mounted in a closed cabinet.
    const double fr = 1.35 * e.resonanceHz;
    const double qm = e.mechanicalQ / 3.0;
    const double rm = e.coilOhms * qm / e.electricalQ;
    // At f = fr the bracket is zero and this term is the plain resistance rm; it shrinks on either
    // side.
    const Complex zres = rm / Complex(1.0, qm * (f / fr - fr / f));
    return e.coilOhms + zl + zres;
}

CabLoadCurve::CabLoadCurve(const Inputs& inputs) noexcept : in(inputs)
{
    in.speaker = std::clamp(in.speaker, 0, 14);
    in.otherCabSpeaker = std::clamp(in.otherCabSpeaker, 0, 14);
    if (in.otherCabOhms <= 0)
        flat = in.cabOhms <= 0 || in.ampTapOhms <= 0 || in.cabOhms == in.ampTapOhms;
    else
        flat = in.ampTapOhms <= 0 || in.cabOhms <= 0;
    if (!flat)
    {
        reference = gainAt(400.0);
        // The negated test also catches NaN, so a ratio the logarithm cannot use turns the curve
        // flat.
        if (!(reference > 0.0) || !std::isfinite(reference))
            flat = true;
    }
}

double CabLoadCurve::gainAt(double frequency) const noexcept
{
    const double rs = in.ampTapOhms * in.sourcePercent / 100.0;
    const Complex zs = speakerImpedance(in.speaker, frequency);
    // Scales the 8 ohm speaker to the load. If zs were a plain 8 ohms, an 8 ohm tap at 100 percent
    // with a 16 ohm cabinet gives href 0.5 and h 16/24, a ratio of about 1.33.
    const Complex zref = (in.ampTapOhms / 8.0) * zs;
    const double href = std::abs(zref / (rs + zref));
    const Complex z1 = (in.cabOhms / 8.0) * zs;
    Complex h;
    if (in.otherCabOhms <= 0)
        h = z1 / (rs + z1);
    else
    {
        const Complex z2 = (in.otherCabOhms / 8.0) * speakerImpedance(in.otherCabSpeaker, frequency);
        if (in.seriesWiring)
            h = z1 / (rs + z1 + z2);
        else
        {
            const Complex zp = z1 * z2 / (z1 + z2);
            h = zp / (rs + zp);
        }
    }
    return std::abs(h) / href;
}

double CabLoadCurve::operator()(double frequency) const noexcept
{
    if (flat)
        return 0.0;
    return 20.0 * std::log10(gainAt(frequency) / reference);
}

} // namespace virn
