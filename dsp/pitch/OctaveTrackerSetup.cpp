/*
 * Works out, for one sample rate, what the octave engine's analysis runs on: demodulator bands,
 * smoothing coefficients, a fractional-delay table, filters and the tracker's start state. The
 * prepare method goes in dependency order: rate and decimation first, then the bands, then the
 * filters, one of which needs analysisRate. Near its end it sets trackHz to 110 Hz and calls
 * updateTrackingFilter, which turns the present trackHz into cutoffs and two level compensations.
 * That method can run again when trackHz changes, without another prepare.
 */
#include "dsp/pitch/OctaveTrackerSetup.h"

#include "dsp/filters/KaiserWindow.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Low-pass: matched when f is at least rate/24 and the design takes, else bilinear.
void lowPass(Biquad& s, double rate, double f, double q)
{
    // At 48 kHz the limit is 2000 Hz, so the 4500 Hz up filter tries the matched design while the
    // 1600 Hz sub voice filter goes straight to the bilinear one.
    if (!(f >= rate / 24.0 && designMatchedBiquad(s, rate, MatchedKind::lowPass, { 0.0, 0.0, f * f }, f, q)))
        designBilinearLowPass(s, rate, f, q);
}
} // namespace

void OctaveTrackerSetup::prepare(double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    decimation = std::max(1, int(std::lround(sampleRate / 12000.0)));

    bands.clear();
    bands.reserve(64);
    for (double c = 45.0; c < 0.45 * sampleRate && c < 8000.0;)
    {
        // Bands lie 60 Hz apart up to about 1 kHz and 6 % apart above: 45, 105, 165 ... 1005,
        // 1065.3. At 48 kHz that makes 52 bands, within the 64 reserved.
        const double w = std::max(0.06 * c, 60.0);
        Band b;
        b.centre = c;
        b.stepCos = std::cos(-2.0 * pi * c / sampleRate);
        b.stepSin = std::sin(-2.0 * pi * c / sampleRate);
        Biquad lp;
        designBilinearLowPass(lp, sampleRate, 1.2 * w, butterworthQ);
        b.b0 = lp.b0;
        b.b1 = lp.b1;
        b.b2 = lp.b2;
        b.a1 = lp.a1;
        b.a2 = lp.a2;
        bands.push_back(b);
        c += w;
    }
    const auto coef = [this](double seconds) { return float(1.0 - std::exp(-1.0 / (sampleRate * seconds))); };
    coef1ms = coef(0.001);
    coef2ms = coef(0.002);
    coef15ms = coef(0.015);
    coef20ms = coef(0.020);
    coef100ms = coef(0.100);
    for (size_t j = 1; j < bands.size(); ++j)
    {
        // Band 3 at 225 Hz looks for 112.5 Hz and gets band 1 at 105 Hz; a tie keeps the lower
        // band.
        const double half = bands[j].centre / 2.0;
        int best = 0;
        for (size_t k = 1; k < j; ++k)
            if (std::abs(bands[k].centre - half) < std::abs(bands[size_t(best)].centre - half))
                best = int(k);
        bands[j].subOctave = best;
    }
    if (!bands.empty())
        bands[0].subOctave = -1;
    bandCount = int(bands.size());

    static constexpr float taps[8] = { 0.6311763f, -0.1963068f, 0.1020231f, -0.0579149f,
                                       0.0321032f, -0.0160382f, 0.0063902f, -0.0014329f };
    std::copy(std::begin(taps), std::end(taps), firTaps);
    const double i0 = KaiserWindow::besselI0(9.0);
    for (int p = 0; p < sincPhases; ++p)
    {
        double row[sincTaps];
        double sum = 0.0;
        for (int k = 0; k < sincTaps; ++k)
        {
            // Row p shifts the peak by p/64 of a sample, from tap 11 at p = 0 to tap 12 at p = 64.
            // The 65th row lets neighbouring rows be blended without a wrap.
            const double x = double(k - 11) - double(p) / 64.0;
            const double sinc = std::abs(x) < 1e-9 ? 1.0 : std::sin(pi * x) / (pi * x);
            row[k] = sinc * KaiserWindow::at(x, 12.5, 9.0, i0);
            sum += row[k];
        }
        // Dividing by the row's sum gives each phase unity gain at 0 Hz, so the level does not
        // change with the fraction.
        for (int k = 0; k < sincTaps; ++k)
            sincTable[p][k] = float(row[k] / sum);
    }
    gainCoef1ms = float(1.0 - std::exp(-1000.0 / sampleRate));
    gainCoef30ms = float(1.0 - std::exp(-1000.0 / (30.0 * sampleRate)));

    analysisRate = sampleRate / double(decimation);
    lowPass(subVoiceLowPass, sampleRate, std::min(1600.0, 0.49 * sampleRate), 0.6);
    designHighPass(inputHighPass, sampleRate, std::min(55.0, 0.49 * sampleRate), butterworthQ);
    designHighPass(upHighPass, sampleRate, std::min(90.0, 0.49 * sampleRate), butterworthQ);
    lowPass(upLowPass, sampleRate, std::min(4500.0, 0.49 * sampleRate), butterworthQ);
    for (auto& f : analysisLowPass)
        lowPass(f, sampleRate, std::max(5.0, std::min(2200.0, 0.4 * analysisRate)), 0.7);

    // trackHz has to be set before updateTrackingFilter, which reads it; granularAllowed and
    // oc2Mode keep their present values.
    trackedPitch = smoothedPitch = trackHz = detectedHz = 110.0f;
    pitchWeight = 1.0f;
    period0 = int(sampleRate / 110.0);
    sampleRing.assign(ringSize, 0.0f);
    ringWrite = analysisCount = decimationPhase = 0;
    grainCurrent = -1;
    square = 1.0f;
    updateTrackingFilter();
    for (auto* f : { &inputHighPass, &upHighPass, &upLowPass, &subVoiceLowPass, &analysisLowPass[0],
                     &analysisLowPass[1], &trackLowPass[0], &trackLowPass[1], &subLowPass[0], &subLowPass[1] })
        f->reset();
}

void OctaveTrackerSetup::updateTrackingFilter() noexcept
{
    const double f1 = std::clamp(1.3 * double(trackHz), 70.0, 900.0);
    for (auto& f : trackLowPass)
        lowPass(f, sampleRate, f1, 0.6);
    const double f2 = std::clamp(0.75 * double(trackHz), 40.0, 500.0);
    for (auto& f : subLowPass)
        lowPass(f, sampleRate, f2, 0.65);
    // Both compensations start from 1 at their threshold, so there is no level step. With
    // granularAllowed at 1, 180 Hz gives 0.5^1.5 = 0.35; highComp at 1400 Hz is 0.5.
    subComp = (granularAllowed > 0.0f && oc2Mode && trackHz > 90.0f)
                  ? float(std::pow(90.0 / double(trackHz), 1.5 * double(granularAllowed)))
                  : 1.0f;
    highComp = trackHz > 350.0f ? float(std::sqrt(350.0 / double(trackHz))) : 1.0f;
}

} // namespace virn::dsp
