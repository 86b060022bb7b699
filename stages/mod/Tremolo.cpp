/*
 * Modulates level with a shaped wave in one of three ways: mode 0 through a lagging lamp, mode 1
 * through a bias curve, other modes by moving two frequency bands in opposition. process glides
 * its settings, advances the phase, works out a low-band and a high-band gain, and blends in the
 * outgoing modes while a mode change fades. A slower make-up gain evens out loudness between
 * settings. reset marks the state as unset, and the next process call then takes its settings
 * without a glide.
 */
#include "stages/mod/Tremolo.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Shape 0 to 1 raises q from 1 to 31, from a rounded sine to nearly a square. Dividing by tanh(q)
// keeps the range at exactly 0 to 1.
float wave(double phi, float shape) noexcept
{
    const float s = static_cast<float>(std::sin(twoPi * phi));
    const float q = 30.0f * shape * shape + 1.0f;
    return 0.5f + 0.5f * std::tanh(q * s) / std::tanh(q);
}

// At w = 1 the gain is 1 and at w = 0 it is 1 - depth; halfway it is 1 - 0.4625 * depth.
float biasGain(float w, float depth) noexcept
{
    const float u = std::tanh(2.2f * (2.0f * w - 1.0f)) / 0.9757431f;
    const float v = 0.5f + 0.5f * u;
    return std::max(1.0f - (1.0f - v * v * (3.0f - 2.0f * v)) * depth * (0.85f + 0.15f * (1.0f - v)), 0.0f);
}

float opticalGain(float lamp, float depth) noexcept
{
    // A dark lamp gives 1 - 1.25 * depth, so depths from 0.8 up reach full silence. The inner max
    // keeps pow away from negative bases, which would give NaN.
    return std::max(1.0f - 1.25f * depth * (1.0f - std::pow(std::max(lamp, 0.0f), 0.8f)), 0.0f);
}
} // namespace

double Tremolo::divisionBeats(int division) noexcept
{
    static const double beats[9] = { 4.0, 2.0, 1.5, 1.0, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.25 };
    return beats[std::clamp(division, 0, 8)];
}

void Tremolo::prepare(double rateHz) noexcept
{
    sampleRate = static_cast<float>(rateHz);
    const auto f = [this](float t) { return 1.0f - std::exp(-1.0f / (t * sampleRate)); };
    lampRise1 = f(0.005f);
    lampFall1 = f(0.025f);
    lampRise2 = f(0.008f);
    lampFall2 = f(0.040f);
    reset();
}

void Tremolo::reset() noexcept
{
    phase = 0.0;
    lamp1 = lamp2 = 0.0f;
    low1[0] = low1[1] = low2[0] = low2[1] = 0.0f;
    // A negative rate is the sign process looks for to take its settings at once.
    rate = -1.0f;
    mode = previousMode = olderMode = -1;
    olderWeight = 0.0f;
    counter = 0;
    stereo = 0.0f;
    modeFade = 1.0f;
    gain = gainTarget = 1.0f;
}

void Tremolo::process(float* const* channels, int numChannels, int n, int modeArg, float rateHz, float depthArg,
                      float shapeArg, bool stereoArg, double lockPhase) noexcept
{
    if (rate < 0.0f)
    {
        rate = rateHz;
        depth = depthArg;
        shape = shapeArg;
        stereo = stereoArg ? 1.0f : 0.0f;
        previousMode = mode = modeArg;
        modeFade = 1.0f;
    }
    else if (modeArg != mode)
    {
        // Cut into a fade (a selector swept across its modes), the sound fades out from where
        // it stood rather than jumping to the mode that had only begun to come in. A third
        // change inside one fade keeps the larger part of the blend.
        if (modeFade < 1.0f)
        {
            // The share the interrupted mode had reached becomes its weight against the mode it
            // was replacing: cut at modeFade 0.25, it holds about 0.16 of the blend.
            const float w = modeFade * modeFade * (3.0f - 2.0f * modeFade);
            if (olderMode >= 0 && olderWeight < 0.5f)
                previousMode = olderMode;
            olderMode = previousMode;
            olderWeight = w;
        }
        else
            olderMode = -1;
        previousMode = mode;
        mode = modeArg;
        modeFade = 0.0f;
    }
    const float k = 1.0f - std::exp(-1.0f / (0.025f * sampleRate));
    const float g = 4084.0706f / sampleRate;
    // G stays below 1 at any sample rate, so the band-split filters cannot become unstable.
    const float G = g / (g + 1.0f);

    // Gains of a mode at a phase. OPTICAL reads the wave itself (the normaliser), the lamp as
    // it stands (the mode fading out) or the lamp after this sample's lag (the mode in force).
    enum Lamp
    {
        raw,
        hold,
        advance
    };
    const auto gains = [&](int m, double phi, Lamp lamp, float& gL, float& gH) {
        const float w = wave(phi, shape);
        if (m == 0)
        {
            if (lamp == advance)
            {
                // The lamp brightens faster than it dims, through two lags in a row. This must run
                // once per sample, so only the advance call may reach it.
                lamp1 += (w - lamp1) * (w > lamp1 ? lampRise1 : lampFall1);
                lamp2 += (lamp1 - lamp2) * (lamp1 > lamp2 ? lampRise2 : lampFall2);
            }
            gL = gH = opticalGain(lamp == raw ? w : lamp2, depth);
        }
        else if (m == 1)
            gL = gH = biasGain(w, depth);
        else
        {
            gL = 1.0f - (1.0f - w) * depth;
            gH = 1.0f - w * depth;
        }
    };

    for (int i = 0; i < n; ++i)
    {
        rate += (rateHz - rate) * k;
        depth += (depthArg - depth) * k;
        shape += (shapeArg - shape) * k;
        stereo += ((stereoArg ? 1.0f : 0.0f) - stereo) * k;
        if (lockPhase >= 0.0)
        {
            // lockPhase belongs to the first sample of the call, so it is carried forward by i
            // samples here.
            double t = lockPhase + rate * double(i) / sampleRate;
            t -= std::floor(t);
            const double d = t - phase;
            // Subtracting the rounded difference takes the shorter way round: target 0.05 and
            // phase 0.95 give -0.9 + 1 = +0.1. The small factor eases the phase over instead of
            // jumping.
            phase += 0.0004 * (d - std::round(d));
        }
        phase += rate / sampleRate;
        phase -= std::floor(phase);

        // The counter runs on across calls, so this costly pass keeps its pace whatever the block
        // size, and falls on the first sample after a reset.
        if (counter % 64 == 0)
        {
            double mean = 0.0;
            for (int j = 0; j < 64; ++j)
            {
                float a, b;
                gains(mode, j / 64.0, raw, a, b);
                mean += mode == 0 || mode == 1 ? a * a : 0.5 * (a * a + b * b);
            }
            mean /= 64.0;
            // One over the RMS gain of a whole cycle: a mean square of 0.25 asks for 2. The floor
            // of 0.0001 caps the boost at 100.
            gainTarget = static_cast<float>((mode == 0 ? 0.87 : 1.0) / std::sqrt(std::max(mean, 0.0001)));
        }
        ++counter;
        gain += (gainTarget - gain) * k;

        float gL, gH;
        gains(mode, phase, advance, gL, gH);
        if (modeFade < 1.0f)
        {
            float pL, pH;
            // hold leaves the lamp alone; advancing it here too would run its lag twice in one
            // sample.
            gains(previousMode, phase, hold, pL, pH);
            if (olderMode >= 0)
            {
                float oL, oH;
                gains(olderMode, phase, hold, oL, oH);
                pL = oL + (pL - oL) * olderWeight;
                pH = oH + (pH - oH) * olderWeight;
            }
            modeFade = std::min(modeFade + 1.0f / (0.025f * sampleRate), 1.0f);
            if (modeFade >= 1.0f)
                olderMode = -1;
            // On the step that completes the fade the new mode's gains stand unblended.
            if (modeFade < 1.0f)
            {
                const float f = modeFade * modeFade * (3.0f - 2.0f * modeFade);
                gL = pL + (gL - pL) * f;
                gH = pH + (gH - pH) * f;
            }
        }
        for (int c = 0; c < std::min(numChannels, 2); ++c)
        {
            const float x = channels[c][i];
            // Two one-pole stages give the low band, and the high band is the input minus it, so
            // equal gains rebuild the input exactly.
            low1[c] += (x - low1[c]) * G;
            low2[c] += (low1[c] - low2[c]) * G;
            float a = gL, b = gH;
            // Full stereo swaps the band gains on the right channel. Modes 0 and 1 have equal
            // gains for both bands, so stereo changes nothing there.
            if (c == 1 && stereo > 0.0f)
            {
                a = gL + stereo * (gH - gL);
                b = gH + stereo * (gL - gH);
            }
            channels[c][i] = (low2[c] * a + (x - low2[c]) * b) * gain;
        }
    }
}

} // namespace virn::dsp
