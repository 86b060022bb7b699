/*
 * Turns EQ settings into levels for drawing, one frequency per call. The 9-band path adds up
 * simple formulas and maps the sum to a height on the face, while the TEN path designs a filter
 * section per band and sums the sections' levels in dB, as filters in series do. Both hold no
 * state between calls.
 */
#include "ui/pages/eq/EqCurves.h"

#include "ui/pages/eq/EqGeometry.h"

#include <cmath>

namespace virn::ui
{

float graphicCurveLevel(const float (&gains)[9], float hpfHz, float lpfHz, float f)
{
    float level = 0.0f;
    for (int i = 0; i < 9; ++i)
    {
        // Distance from the band centre in octaves, so f must be above 0. One octave away a band
        // still adds exp(-1.6), about 0.2 of its gain.
        const float octaves = std::log2(f / eqgeo::graphicBandHz[i]);
        level += gains[i] * std::exp(-1.6f * octaves * octaves);
    }
    // At twice the corner the dip has faded to 3 * exp(-4), about 0.05 dB, so stopping there
    // leaves no visible step.
    if (hpfHz > 21.0f && f < 2.0f * hpfHz)
    {
        const float o = std::log2(f / hpfHz);
        level -= 24.0f * juce::jmax(std::log2(hpfHz / f), 0.0f) + 3.0f * std::exp(-4.0f * o * o);
    }
    if (lpfHz < 19900.0f && f > lpfHz / 2.0f)
    {
        const float o = std::log2(f / lpfHz);
        level -= 24.0f * juce::jmax(o, 0.0f) + 3.0f * std::exp(-4.0f * o * o);
    }
    return level;
}

float graphicCurveY(float level)
{
    if (level < -14.0f)
        return 212.0f;
    return 190.0f - 44.0f * juce::jmin(level, 14.0f) / 28.0f;
}

namespace
{
double sectionLevelDb(const TenSectionCoefficients& k, double omega)
{
    const double c1 = std::cos(omega), c2 = std::cos(2.0 * omega);
    const double s1 = std::sin(omega), s2 = std::sin(2.0 * omega);
    // The imaginary parts carry the opposite sign to z^-1, which is harmless because only squares
    // are used. The 1e-30 keeps the logarithm finite at a perfect null.
    const double nr = k.b0 + k.b1 * c1 + k.b2 * c2, ni = k.b1 * s1 + k.b2 * s2;
    const double dr = 1.0 + k.a1 * c1 + k.a2 * c2, di = k.a1 * s1 + k.a2 * s2;
    return 10.0 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di) + 1e-30);
}
} // namespace

float tenResponseDb(const TenEqModel& model, float f)
{
    const double omega = 2.0 * juce::MathConstants<double>::pi * f / model.sampleRate;
    float sum = 0.0f;
    auto add = [&](int kind, float freq, float gain, float q) {
        sum += static_cast<float>(sectionLevelDb(designTenSection(model.sampleRate, kind, freq, gain, q), omega));
    };
    for (int b = 0; b < TenEqModel::numBands; ++b)
    {
        const auto& band = model.bands[b];
        const float g = juce::jlimit(-15.0f, 15.0f, band.gain);
        const float freq = model.parametric ? band.frequency : TenEqModel::fixedCentres[b];
        // In GRAPHIC mode Q grows with the gain: 1 at 0 dB, 2 at 7.5 dB, 3 at 15 dB.
        const float q = model.parametric ? band.q : 1.0f + 2.0f * juce::jmin(std::abs(g) / 15.0f, 1.0f);
        int kind = tenPeak;
        if (model.parametric && band.shelf && b == 0)
            kind = tenLowShelf;
        else if (model.parametric && band.shelf && b == TenEqModel::numBands - 1)
            kind = tenHighShelf;
        add(kind, freq, g, q);
    }
    if (model.highPassOn)
        add(tenHighPass, juce::jlimit(20.0f, 1000.0f, model.highPassFrequency), 0.0f, 0.7071f);
    if (model.lowPassOn)
        add(tenLowPass, juce::jlimit(1000.0f, 20000.0f, model.lowPassFrequency), 0.0f, 0.7071f);
    return sum;
}

} // namespace virn::ui
