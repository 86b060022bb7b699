/*
 * Derives two time-varying cuts from the input and applies them to later audio. For each sample,
 * analyse turns the decay since the last attack and the low-frequency share into two gains, stored
 * look slots ahead of writeIndex. Since apply starts n slots behind writeIndex, it must follow an
 * analyse call with the same n. Once the amount and both cuts have died away the state goes to
 * rest, where apply leaves the audio untouched.
 */
#include "stages/pitch/DownTransposeEq.h"

#include "dsp/delay/PowerOfTwoLine.h"

#include <algorithm>
#include <cmath>

namespace virn
{

void DownTransposeEq::prepare(double sampleRate, int maxBlock, int lookAhead)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const auto coef = [rate](double ms) { return std::exp(-1.0 / (ms * 0.001 * rate)); };
    c0 = coef(10.0);
    c1 = coef(3000.0);
    c2 = coef(2.0);
    c3 = coef(30.0);
    c4 = coef(3.0);
    c5 = coef(60.0);
    ce = ka = coef(50.0);
    const double q = 1.0 / 1.41421356;
    for (auto& f : lowBand)
        dsp::designBilinearLowPass(f, rate, 120.0, q);
    for (auto& f : high130)
        dsp::designBilinearHighPass(f, rate, 130.0, q);
    for (auto& f : high2000)
        dsp::designBilinearHighPass(f, rate, 2000.0, q);
    look = std::max(0, lookAhead);
    // The tables must hold a block plus the look-ahead, or new gains would overwrite ones not yet
    // applied.
    const int size = PowerOfTwoLine::lengthFor(std::max(1, maxBlock) + look + 8);
    mask = size - 1;
    g1.assign(size_t(size), 1.0f);
    g2.assign(size_t(size), 1.0f);
    active = true; // so that toRest clears everything
    toRest();
}

void DownTransposeEq::toRest() noexcept
{
    if (!active)
        return;
    powerA = powerB = powerD = 0.0;
    peak = 1e-9;
    armed = true;
    s1 = s2 = 0.0;
    for (auto* set : { lowBand, high130, high2000 })
        for (int i = 0; i < 2; ++i)
            set[i].reset();
    lowPower = fullPower = 0.0;
    std::fill(g1.begin(), g1.end(), 1.0f);
    std::fill(g2.begin(), g2.end(), 1.0f);
    smoothedAmount = amountTarget = 0.0;
    active = false;
}

void DownTransposeEq::analyse(const float* x, int n, float semitones, bool keysPass) noexcept
{
    const long s = std::lround(semitones);
    // The shift is rounded to whole semitones and squared: -12 gives 1, -6 gives 0.25 and -0.4
    // gives 0.
    const double wanted = (keysPass || s >= 0) ? 0.0 : std::pow(double(-s) / 12.0, 2.0);
    if (wanted == 0.0 && smoothedAmount == 0.0)
    {
        toRest();
        return;
    }
    active = true;
    amountTarget = wanted;
    for (int i = 0; i < n; ++i)
    {
        const double v = x[i];
        const double p = v * v;
        powerA = c0 * powerA + (1.0 - c0) * p;
        powerB = c4 * powerB + (1.0 - c4) * p;
        powerD = c5 * powerD + (1.0 - c5) * p;
        const double a = std::sqrt(powerA), b = std::sqrt(powerB), d = std::sqrt(powerD);

        // An attack is a 3 ms level above twice the 60 ms level. It restarts the peak at the
        // present level, so a soft note is not measured against a louder one before it.
        if (armed && b > 0.001 && b > 2.0 * d)
        {
            armed = false;
            peak = a;
        }
        else if (!armed && 1.1 * d > b)
            armed = true;
        peak = a > peak ? a : c1 * peak + (1.0 - c1) * a;

        const double l = lowBand[1].process(lowBand[0].process(v));
        lowPower = ce * lowPower + (1.0 - ce) * l * l;
        fullPower = ce * fullPower + (1.0 - ce) * p;
        const double share = 10.0 * std::log10((lowPower + 1e-14) / (fullPower + 1e-14));
        // k is 0 while the low band holds -16 dB or less of the total power, and 1 from -10 dB up.
        const double k = std::clamp((share + 16.0) / 6.0, 0.0, 1.0);
        const double depth = std::min(0.0, 20.0 * std::log10((a + 1e-9) / (peak + 1e-9)));

        smoothedAmount += (1.0 - ka) * (amountTarget - smoothedAmount);
        // Snapping lets the amount reach exactly zero, which the tests for rest compare against.
        if (std::abs(smoothedAmount - amountTarget) < 1e-6)
            smoothedAmount = amountTarget;
        // With amount 1, k = 1 and depth = -5 dB the targets are -4 dB and -2 dB.
        const double t1 = std::max(0.8 * smoothedAmount * k * depth, -6.0);
        const double t2 = std::max(0.4 * smoothedAmount * k * depth, -6.0);
        s1 += (t1 - s1) * (1.0 - (s1 < t1 ? c2 : c3));
        s2 += (t2 - s2) * (1.0 - (s2 < t2 ? c2 : c3));

        const size_t slot = size_t((writeIndex + look) & mask);
        g1[slot] = float(std::pow(10.0, s1 / 20.0));
        g2[slot] = float(std::pow(10.0, s2 / 20.0));
        writeIndex = (writeIndex + 1) & mask;
    }
}

void DownTransposeEq::apply(float* left, float* right, int n) noexcept
{
    if (!active)
        return;
    const int first = (writeIndex - n) & mask;
    for (int c = 0; c < 2; ++c)
    {
        float* x = c == 0 ? left : right;
        if (x == nullptr)
            continue;
        for (int i = 0; i < n; ++i)
        {
            const size_t slot = size_t((first + i) & mask);
            const double a = g1[slot], b = g2[slot];
            // The second section scales by b / a, so well above 2 kHz the cut a becomes b overall.
            // The filters are indexed by channel here, whereas lowBand is a cascade.
            const double y = x[i] + (a - 1.0) * high130[c].process(x[i]);
            x[i] = float(y + (b / a - 1.0) * high2000[c].process(y));
        }
    }
    // Cleared only after both channels have read the same slots.
    for (int i = 0; i < n; ++i)
    {
        const size_t slot = size_t((first + i) & mask);
        g1[slot] = g2[slot] = 1.0f;
    }
    if (smoothedAmount == 0.0 && amountTarget == 0.0 && s1 > -1e-4 && s2 > -1e-4)
        toRest();
}

} // namespace virn
