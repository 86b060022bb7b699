/*
 * Builds a cabinet impulse response from constants alone: a unit impulse plus three scaled echoes
 * is run through a chain of second-order filters and then faded out. The cab type picks the echo
 * spacing and the low-end corner and resonance, while the mic model picks the echo strength and
 * the rest of the filter chain. Models 0 and 1 share one chain with branches in code, and models 2
 * to 8 each take a row of a table. Nothing is kept between calls, since each call designs new
 * filters with their own state.
 */
#include "engines/cab/BuiltinCabIr.h"

#include "dsp/filters/Biquad.h"
#include "dsp/filters/ShelfDesign.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace virn
{

namespace
{

struct CabShape
{
    double reflectionMs[3];
    double highPassHz;
    double resonanceHz;
    double resonanceDb;
};

constexpr CabShape cabShapes[builtinCabTypes] = {
    { { 0.42, 0.9, 1.7 }, 70.0, 95.0, 6.0 },
    { { 0.36, 0.75, 1.4 }, 80.0, 112.0, 4.5 },
    { { 0.3, 0.6, 1.1 }, 95.0, 128.0, 3.5 },
};

// The second reflection is negative, so it arrives inverted and partly cancels the direct sound
// where their phases line up.
constexpr double reflectionAmplitude[3] = { 0.32, -0.2, 0.12 };

struct Voicing
{
    double hpfScale, lowMidDb, lowShelfHz, lowShelfDb, presHz, presQ, presDb, peakHz, peakQ, peakDb, lpf1Hz, lpf2Hz,
        airHz, airQ, airDb;
};

// Models 2..8.
constexpr Voicing voicings[7] = {
    { 0.8, -2.5, 160, 2.5, 2400, 1.4, 1.5, 4600, 1.1, 5.0, 6400, 7400, 6500, 2.0, 1.0 },
    { 0.85, -1.5, 150, 0, 4500, 0.55, 3.0, 9000, 1.0, 0, 7600, 9800, 10500, 0.8, 3.5 },
    { 0.8, -2.0, 180, 3.0, 2400, 0.8, 1.0, 5000, 0.9, 1.5, 5200, 6000, 6500, 2.0, -1.5 },
    { 0.75, -1.0, 200, 3.5, 1200, 0.9, 1.5, 3000, 1.0, -1.5, 4800, 5600, 7000, 1.0, -3.0 },
    { 0.75, -1.5, 150, 0, 2500, 0.7, 1.0, 5500, 0.8, 1.5, 6000, 7000, 6500, 2.0, 0 },
    { 0.85, -1.5, 150, 1.0, 3500, 0.8, 4.5, 9000, 0.9, 3.0, 7400, 9400, 12000, 0.8, 1.5 },
    { 1.2, -3.0, 150, -1.5, 3000, 1.2, 3.5, 6500, 1.0, 4.0, 7000, 8200, 9000, 1.5, 1.5 },
};

constexpr double reflectionFactors[builtinMicModels] = { 1.0, 0.8, 1.0, 0.9, 1.0, 0.85, 1.0, 0.9, 1.0 };

dsp::Biquad highPass(double fs, double nominal, double q)
{
    dsp::Biquad s;
    const double f = std::clamp(nominal, 5.0, 0.49 * fs);
    // The matched design is tried only from fs / 24 upwards, which is 2000 Hz at 48 kHz, so a 70
    // Hz corner there takes the bilinear form. That form also serves when the matched design
    // reports failure. The test uses the nominal corner, not the clamped one.
    if (!(nominal >= fs / 24.0 && dsp::designMatchedBiquad(s, fs, dsp::MatchedKind::highPass, { 1.0, 0.0, 0.0 }, f, q)))
        dsp::designBilinearHighPass(s, fs, f, q);
    return s;
}

dsp::Biquad lowPass(double fs, double nominal, double q)
{
    dsp::Biquad s;
    const double f = std::clamp(nominal, 5.0, 0.49 * fs);
    // The numerator runs from the highest power of s down, so a low pass has only the constant
    // term f * f, which gives unity gain at DC.
    if (!(fs / 24.0 <= nominal
          && dsp::designMatchedBiquad(s, fs, dsp::MatchedKind::lowPass, { 0.0, 0.0, f * f }, f, q)))
        dsp::designBilinearLowPass(s, fs, f, q);
    return s;
}

// A peak whose matched form is asked with the prototype's own numerator (as the fixed
// sets give them), falling back to the cookbook peaking section.
dsp::Biquad fixedPeak(double fs, double nominal, double q, double gainDb, bool tryMatched)
{
    dsp::Biquad s;
    const double f = std::min(nominal, 0.49 * fs);
    const double a = std::pow(10.0, gainDb / 40.0);
    // With a as the square root of the linear gain, a * f / q over the denominator's f / (a * q)
    // leaves a * a at the centre. For -3 dB, a is about 0.841 and the centre gain about 0.708.
    if (!(tryMatched && fs / 24.0 <= nominal
          && dsp::designMatchedBiquad(s, fs, dsp::MatchedKind::general, { 1.0, a * f / q, f * f }, f, a * q)))
        dsp::designBilinearPeaking(s, fs, f, q, gainDb);
    return s;
}

dsp::Biquad peaking(double fs, double f, double q, double gainDb)
{
    dsp::Biquad s;
    dsp::designPeakingBiquad(s, fs, f, q, gainDb);
    return s;
}

// Serves models 0 and 1 only; any model other than 0 gets the darker settings, with lower low-pass
// corners and a cut instead of a lift at 6.5 kHz.
std::vector<dsp::Biquad> fixedCascade(double fs, const CabShape& cab, int model)
{
    const double ny = 0.49 * fs;
    std::vector<dsp::Biquad> c;
    c.push_back(highPass(fs, std::min(cab.highPassHz, ny), 0.9));
    c.push_back(peaking(fs, cab.resonanceHz, 1.6, cab.resonanceDb));
    c.push_back(fixedPeak(fs, 420.0, 1.0, -3.0, true));
    c.push_back(model == 0 ? peaking(fs, 2400, 1.2, 5.0) : peaking(fs, 1800, 1.2, 2.5));
    c.push_back(fixedPeak(fs, 3900.0, 3.0, -4.0, true));
    // The 0.45 * fs limit matters only below about 14.2 kHz: at 12 kHz the corner becomes 5400 Hz.
    c.push_back(lowPass(fs, model == 0 ? std::min(0.45 * fs, 6400.0) : 4300.0, 0.75));
    c.push_back(lowPass(fs, model == 0 ? std::min(0.45 * fs, 7400.0) : 5000.0, 0.6));
    const double airF = (model == 0 && 0.45 * fs < 6500.0) ? 0.45 * fs : 6500.0;
    c.push_back(peaking(fs, airF, 2.0, model == 0 ? 2.0 : -2.0));
    return c;
}

std::vector<dsp::Biquad> recordCascade(double fs, const CabShape& cab, const Voicing& r)
{
    std::vector<dsp::Biquad> c;
    c.push_back(highPass(fs, cab.highPassHz * r.hpfScale, 0.9));
    c.push_back(peaking(fs, cab.resonanceHz, 1.6, cab.resonanceDb));
    c.push_back(fixedPeak(fs, 420.0, 1.0, r.lowMidDb, std::abs(r.lowMidDb) > 1e-6));
    // A gain of exactly 0 in the table means the section is left out. Model 3 has neither shelf
    // nor second peak, and model 6 has neither shelf nor air band.
    if (r.lowShelfDb != 0.0)
    {
        dsp::Biquad s;
        const double a = std::pow(10.0, r.lowShelfDb / 40.0);
        dsp::designCookbookLowShelf(s, fs, r.lowShelfHz, a, dsp::shelfInvQ(a, 0.7));
        c.push_back(s);
    }
    c.push_back(peaking(fs, r.presHz, r.presQ, r.presDb));
    if (r.peakDb != 0.0)
        c.push_back(peaking(fs, r.peakHz, r.peakQ, r.peakDb));
    c.push_back(fixedPeak(fs, 3900.0, 3.0, -3.0, true));
    c.push_back(lowPass(fs, r.lpf1Hz, 0.75));
    c.push_back(lowPass(fs, r.lpf2Hz, 0.6));
    if (r.airDb != 0.0)
        c.push_back(peaking(fs, r.airHz, r.airQ, r.airDb));
    return c;
}

} // namespace

const juce::StringArray& micModelLabels()
{
    static const juce::StringArray labels { "DYNAMIC 57", "RIBBON 160", "DYN",       "CONDENSER 414", "DYNAMIC 7B",
                                            "RIBBON 121", "DYNAMIC 20", "CONDENSER", "DYNAMIC 30" };
    return labels;
}

double micReflectionFactor(int model) noexcept { return reflectionFactors[std::clamp(model, 0, builtinMicModels - 1)]; }

std::array<CabReflection, 3> builtinCabReflections(double fs, int cabType, int micModel)
{
    const CabShape& cab = cabShapes[std::clamp(cabType, 0, builtinCabTypes - 1)];
    std::array<CabReflection, 3> r {};
    // Positions are truncated to whole samples: 0.42 ms at 44.1 kHz is 18.5 and lands on sample
    // 18. With model 1 its amplitude is 0.32 * 0.8 = 0.256.
    for (int k = 0; k < 3; ++k)
        r[(size_t)k] = { static_cast<int>(cab.reflectionMs[k] * 0.001 * fs),
                         reflectionAmplitude[k] * micReflectionFactor(micModel) };
    return r;
}

juce::AudioBuffer<float> synthesiseBuiltinCabIr(double fs, int cabType, int micModel)
{
    const CabShape& cab = cabShapes[std::clamp(cabType, 0, builtinCabTypes - 1)];
    const int model = std::clamp(micModel, 0, builtinMicModels - 1);
    const int n = static_cast<int>(0.046 * fs);
    // At least one sample is allocated so that the direct impulse has a place even when the rate
    // is too low for n to reach 1.
    std::vector<double> ir((size_t)std::max(n, 1), 0.0);
    ir[0] = 1.0;
    // Reflections are added rather than assigned, so ones that fall on the same sample, or on the
    // direct impulse at very low rates, sum up.
    for (const auto& reflection : builtinCabReflections(fs, cabType, model))
        if (reflection.index < n)
            ir[(size_t)reflection.index] += reflection.amplitude;

    if (model <= 1)
    {
        // The first two models round to float between sections.
        for (auto& s : fixedCascade(fs, cab, model))
            for (auto& v : ir)
                v = static_cast<float>(s.process(v));
    }
    else
    {
        // Model 2 uses row 0 and model 8 row 6. Each section filters the whole response before the
        // next one starts, all in double precision.
        for (auto& s : recordCascade(fs, cab, voicings[model - 2]))
            for (auto& v : ir)
                v = s.process(v);
    }

    if (n > 3)
    {
        // The last quarter fades linearly. With n = 2028, q is 507: sample 1521 keeps its full
        // value and the last one is scaled by 1/507. The n > 3 test keeps q from being 0.
        const int q = n / 4;
        for (int k = n - q; k < n; ++k)
            ir[(size_t)k] *= static_cast<double>(n - k) / q;
    }

    juce::AudioBuffer<float> out(1, (int)ir.size());
    for (size_t i = 0; i < ir.size(); ++i)
        out.setSample(0, (int)i, static_cast<float>(ir[i]));
    return out;
}

} // namespace virn
