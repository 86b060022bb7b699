#include "dsp/filters/OctaveBandFilterBank.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace virn
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
// Fixed low-band lift of the shifted signal, in dB, before the measured correction.
constexpr double bandOffsetDb[OctaveBandFilterBank::numBands] = { 3.0, 4.0, 4.0, 1.5, 0.0, 0.0, 0.0, 0.0 };

// Q 1.41 band-pass / peaking width shared by the analysis and the correction.
double bandAlpha(double w) { return std::sin(w) / 2.82; }
} // namespace

// A band whose centre is at or above half the rate (the 8 kHz band at rates up to 16 kHz) has
// no signal to measure, and its designs would put the poles on or outside the unit circle (sin w
// turns negative above half the rate): it is left out of the analysis and never corrected.
bool OctaveBandFilterBank::bandExists(int band) const noexcept { return centreHz[band] < 0.5 * sampleRate; }

void OctaveBandFilterBank::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    for (int i = 0; i < numBands; ++i)
    {
        centreHz[i] = 62.5 * std::pow(2.0, double(i));
        const double w = twoPi * centreHz[i] / newSampleRate;
        const double alpha = bandAlpha(w);
        dsp::Biquad band;
        band.b0 = alpha / (1.0 + alpha);
        band.b1 = 0.0;
        band.b2 = -alpha / (1.0 + alpha);
        band.a1 = -2.0 * std::cos(w) / (1.0 + alpha);
        band.a2 = (1.0 - alpha) / (1.0 + alpha);
        if (!bandExists(i))
            band = silentBand();
        dryBands[i] = band;
        shiftedBands[i] = band;
        // four periods of the band centre, never below 4 ms
        followerCoef[i] = std::exp(-1.0 / (std::max(4.0 / centreHz[i], 0.004) * newSampleRate));
    }
    updateCoef = std::exp(-1.0 / (newSampleRate * 0.02 * 0.0625));
    peakRelease = std::exp(-1.0 / (newSampleRate * 0.3));
    limiterRecovery = std::exp(-1.0 / (0.004 * newSampleRate));
    reset();
}

void OctaveBandFilterBank::reset()
{
    for (int i = 0; i < numBands; ++i)
    {
        dryBands[i].clearState();
        shiftedBands[i].clearState();
        correction[i].clearState();
        drySlow[i] = shiftedSlow[i] = dryFast[i] = shiftedFast[i] = 0.0;
        gainDbSmooth1[i] = gainDbSmooth2[i] = 0.0;

        // a 0 dB peaking filter: numerator equal to denominator
        const double w = twoPi * centreHz[i] / sampleRate;
        const double alpha = bandAlpha(w);
        correction[i].b0 = (1.0 + alpha) / (1.0 + alpha);
        correction[i].b1 = correction[i].a1 = -2.0 * std::cos(w) / (1.0 + alpha);
        correction[i].b2 = correction[i].a2 = (1.0 - alpha) / (1.0 + alpha);
        if (!bandExists(i))
            correction[i].setIdentity();
    }
    updateCounter = 0;
    dryPeak = 0.0;
    std::fill(std::begin(dryRing), std::end(dryRing), 0.0f);
    ringWrite = 0;
    limiterGain = 1.0;
}

void OctaveBandFilterBank::updateCorrection() noexcept
{
    double sumDry = 1e-20, sumShifted = 1e-20;
    for (int i = 0; i < numBands; ++i)
    {
        sumDry += drySlow[i];
        sumShifted += shiftedSlow[i];
    }
    for (int i = 0; i < numBands; ++i)
    {
        const double pd = drySlow[i] / sumDry + 1e-9;
        const double ps = shiftedSlow[i] / sumShifted + 1e-9;
        const double db = std::clamp(10.0 * std::log10(pd / ps), -12.0, 12.0);
        // no boost where the shifted signal has next to nothing; the lowest three bands are
        // never measured
        double corr = (db > 0.0 && ps < 1e-4) ? 0.0 : 0.7 * db;
        if (i < 3)
            corr = 0.0;
        const double target = corr + bandOffsetDb[i];
        gainDbSmooth1[i] = (gainDbSmooth1[i] - target) * updateCoef + target;
        gainDbSmooth2[i] = (gainDbSmooth2[i] - gainDbSmooth1[i]) * updateCoef + gainDbSmooth1[i];
        if (!bandExists(i))
            continue;

        const double a = std::pow(10.0, gainDbSmooth2[i] / 40.0);
        const double w = twoPi * centreHz[i] / sampleRate;
        const double alpha = bandAlpha(w);
        const double norm = 1.0 + alpha / a;
        auto& c = correction[i];
        c.b0 = (1.0 + alpha * a) / norm;
        c.b1 = c.a1 = -2.0 * std::cos(w) / norm;
        c.b2 = (1.0 - alpha * a) / norm;
        c.a2 = (1.0 - alpha / a) / norm;
    }
}

float OctaveBandFilterBank::processSample(float dryIn, float shifted) noexcept
{
    if (!engaged)
    {
        reset();
        engaged = true;
    }

    dryRing[ringWrite] = dryIn;
    const double d = dryRing[(ringWrite - ringDelay) & ringMask];
    ringWrite = (ringWrite + 1) & ringMask;

    dryPeak = std::abs(d) > dryPeak ? std::abs(d) : dryPeak * peakRelease;

    const double s = shifted;
    for (int i = 0; i < numBands; ++i)
    {
        const double bd = dryBands[i].process(d);
        const double bs = shiftedBands[i].process(s);
        const double c = followerCoef[i];
        dryFast[i] = c * dryFast[i] + (1.0 - c) * bd * bd;
        shiftedFast[i] = c * shiftedFast[i] + (1.0 - c) * bs * bs;
        drySlow[i] = c * drySlow[i] + (1.0 - c) * dryFast[i];
        shiftedSlow[i] = c * shiftedSlow[i] + (1.0 - c) * shiftedFast[i];
    }

    if (updateCounter++ >= 15)
    {
        updateCounter = 0;
        updateCorrection();
    }

    double y = s;
    for (auto& c : correction)
        y = c.process(y);

    const double recovered = 1.0 - (1.0 - limiterGain) * limiterRecovery;
    limiterGain = std::min((dryPeak * 1.4 + 1e-6) / std::max(1e-12, std::abs(y)), recovered);
    return float(limiterGain * y);
}

} // namespace virn
