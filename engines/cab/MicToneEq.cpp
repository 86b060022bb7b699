/*
 * Turns the tone's EQ settings into a chain of up to five biquads, running from low cut through
 * low shelf, mid peak and high shelf to high cut, and leaves out any stage whose setting is
 * inactive. The magnitude function builds the same chain at 48 kHz and evaluates it at one
 * frequency, so the drawn curve follows the filter design.
 */
#include "engines/cab/MicTone.h"

#include "dsp/filters/ShelfDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace virn
{

namespace
{
double clampedFrequency(double requested, double fs) noexcept
{
    // Keeps a corner between 5 Hz and just under Nyquist, 23520 Hz at 48 kHz.
    return requested < 5.0 ? 5.0 : std::min(requested, 0.49 * fs);
}
} // namespace

void MicTone::designEq(double fs, std::vector<dsp::Biquad>& sections) const
{
    sections.clear();
    if (!eqOn)
        return;

    if (lowCut > 20.5f)
    {
        dsp::Biquad s;
        const double f = clampedFrequency(lowCut, fs);
        // The matched design is tried from fs / 24 up, 2000 Hz at 48 kHz. A lower cut, or a
        // matched design that reports failure, gets the bilinear filter, so s is filled before it
        // is pushed.
        if (!(lowCut >= fs / 24.0
              && dsp::designMatchedBiquad(s, fs, dsp::MatchedKind::highPass, { 1.0, 0.0, 0.0 }, f, 0.7071)))
            dsp::designBilinearHighPass(s, fs, f, 0.7071);
        sections.push_back(s);
    }
    if (std::abs(lowGain) >= 0.05f)
    {
        dsp::Biquad s;
        // Dividing by 40 instead of 20 gives the square root of the linear gain, the form cookbook
        // shelves take: +6 dB becomes about 1.41, not 2.
        const double a = std::pow(10.0, lowGain / 40.0);
        dsp::designCookbookLowShelf(s, fs, clampedFrequency(lowFreq, fs), a, dsp::shelfInvQ(a, 0.7));
        sections.push_back(s);
    }
    if (std::abs(midGain) >= 0.05f)
    {
        dsp::Biquad s;
        dsp::designPeakingBiquad(s, fs, midFreq, midQ, midGain);
        sections.push_back(s);
    }
    if (std::abs(highGain) >= 0.05f)
    {
        dsp::Biquad s;
        // The shelf corner is capped lower than the cuts: at 8 kHz, a 4500 Hz setting becomes 3600
        // Hz.
        const double limited = std::min<double>(highFreq, 0.45 * fs);
        const double f = clampedFrequency(limited, fs);
        const double a = std::pow(10.0, highGain / 40.0);
        dsp::designHighShelf(s, fs, f, a, dsp::shelfInvQ(a, 0.7), limited >= fs / 24.0 && std::abs(highGain) > 1e-6f);
        sections.push_back(s);
    }
    if (highCut < 19950.0f)
    {
        dsp::Biquad s;
        const double f = clampedFrequency(highCut, fs);
        if (!(highCut >= fs / 24.0
              && dsp::designMatchedBiquad(s, fs, dsp::MatchedKind::lowPass, { 0.0, 0.0, f * f }, f, 0.7071)))
            dsp::designBilinearLowPass(s, fs, f, 0.7071);
        sections.push_back(s);
    }
}

double micToneMagnitude(const MicTone& tone, double frequency)
{
    std::vector<dsp::Biquad> sections;
    tone.designEq(48000.0, sections);
    const double w = 2.0 * 3.141592653589793 * frequency / 48000.0;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    double db = 0.0;
    // Sections run in series, so their decibels add; no sections gives 0 dB. The 1e-12 keeps the
    // logarithm finite where a filter has a zero.
    for (const auto& s : sections)
        db += 20.0 * std::log10(std::abs(s.b0 + s.b1 * z1 + s.b2 * z2) / std::abs(1.0 + s.a1 * z1 + s.a2 * z2) + 1e-12);
    return db;
}

} // namespace virn
