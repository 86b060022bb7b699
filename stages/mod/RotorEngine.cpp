/*
 * Turns a mono sum into a stereo rotating-speaker sound, one sample at a time. The sum is
 * saturated if drive is up, split into two bands, and written to delay lines whose read points
 * sweep with each band's rotor phase. prepare must run first, since process returns at once while
 * the lines are empty. Speeds, drive and balance glide towards their targets inside process, so
 * callers can change them at any block.
 */
#include "stages/mod/RotorEngine.h"

#include "dsp/delay/CubicDelayRead.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

void RotorEngine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    // The limit keeps the split below half the sample rate; it matters only for rates under about
    // 1633 Hz.
    const double fc = std::min(800.0, 0.49 * sampleRate);
    for (auto& s : lowPass)
    {
        designLowPass(s, sampleRate, fc, 0.70710678);
        s.reset();
    }
    for (auto& s : highPass)
    {
        designHighPass(s, sampleRate, fc, 0.70710678);
        s.reset();
    }
    // Ten milliseconds plus a margin. The longest read is 1 ms + 2 * 0.34 ms = 1.68 ms, about 81
    // samples at 48 kHz against 492 here.
    const int needed = static_cast<int>(sampleRate * 0.01) + 12;
    for (auto* line : { &hornLeft, &hornRight, &drumLeft, &drumRight })
        sizeOrClearLine(*line, needed);
    hornPhase = 0.0;
    drumPhase = 0.25;
    hornSpeed = 0.8;
    drumSpeed = 0.67;
    hornState[0] = hornState[1] = 0.0f;
}

void RotorEngine::process(float* left, float* right, int numSamples, bool fast, float driveTarget,
                          float balanceTarget) noexcept
{
    if (numSamples < 1 || hornLeft.data.empty())
        return;
    const float fs = static_cast<float>(sampleRate);
    const auto coefficient = [fs](float tau) { return std::exp(-1.0f / (fs * tau)); };
    // The drum takes several times longer than the horn to change speed, and both speed up faster
    // than they slow down.
    const float cHorn = coefficient(fast ? 0.7f : 1.0f), cDrum = coefficient(fast ? 3.5f : 4.5f);
    const float cParam = coefficient(0.02f);
    const double hornTarget = fast ? 6.8 : 0.8, drumTarget = fast ? 5.9 : 0.67;
    const float B = static_cast<float>(0.001 * sampleRate);
    const float Dh = static_cast<float>(0.00034 * sampleRate);
    const float Dd = static_cast<float>(0.00012 * sampleRate);
    const float twoPi = 6.28318530718f;
    PowerOfTwoLine* horn[2] = { &hornLeft, &hornRight };
    PowerOfTwoLine* drum[2] = { &drumLeft, &drumRight };

    for (int i = 0; i < numSamples; ++i)
    {
        hornSpeed += (hornTarget - hornSpeed) * (1.0 - double(cHorn));
        drumSpeed += (drumTarget - drumSpeed) * (1.0 - double(cDrum));
        drive += (driveTarget - drive) * (1.0f - cParam);
        balance += (balanceTarget - balance) * (1.0f - cParam);
        hornPhase += hornSpeed / sampleRate;
        drumPhase += drumSpeed / sampleRate;
        if (hornPhase >= 1.0)
            hornPhase -= 1.0;
        if (drumPhase >= 1.0)
            drumPhase -= 1.0;

        // Both inputs are read before either output is written, as the buffers are shared.
        const float m = (left[i] + right[i]) * 0.5f;
        float x = m;
        if (drive > 0.001f)
        {
            // Dividing by tanh(k) pins the peak: an input of 1 comes out as 1 + 0.3 * drive
            // however hard the curve bends.
            const float k = 1.0f + 9.0f * drive * drive;
            x = (1.0f + 0.3f * drive) * std::tanh(m * k) / std::tanh(k);
        }
        const float lo = lowPass[1].processFloat(lowPass[0].processFloat(x));
        const float hi = highPass[1].processFloat(highPass[0].processFloat(x));
        writeLine(hornLeft, hi);
        writeLine(hornRight, hi);
        writeLine(drumLeft, lo);
        writeLine(drumRight, lo);

        float out[2];
        for (int s = 0; s < 2; ++s)
        {
            const float e = s == 0 ? 0.0f : 3.14159265359f;
            const float ah = static_cast<float>(hornPhase) * twoPi + e;
            const float ad = static_cast<float>(drumPhase) * twoPi + e;
            const float hornRead = readCubic(*horn[s], (std::sin(ah) + 1.0f) * Dh + B);
            const float X = 0.45f * std::cos(ah) + 0.55f;
            // X runs from 0.1 facing away to 1 facing the listener, so this coefficient runs from
            // 0.32 to 0.95: the horn gets duller as it gets quieter, and the filter stays stable.
            hornState[s] += (hornRead - hornState[s]) * (0.7f * X + 0.25f);
            const float H = X * hornState[s];
            const float drumRead = readCubic(*drum[s], (std::sin(ad) + 1.0f) * Dd + B);
            const float R = (0.2f * std::cos(ad) + 0.8f) * drumRead;
            // Balance 0 weighs drum and horn 1.6 to 0.4, 0.5 gives 1 to 1, and 1 gives 0.4 to 1.6.
            out[s] = (1.6f - 1.2f * balance) * R + (0.4f + 1.2f * balance) * H;
        }
        left[i] = 0.9f * out[0];
        right[i] = 0.9f * out[1];
    }
}

} // namespace virn::dsp
