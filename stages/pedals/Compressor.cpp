/*
 * Turns the detected power of the input into a decibel gain reduction and applies it in place,
 * with a second, feedback-style character crossfaded on top when classic is set. prepare clears
 * the running state and marks the knobs as unset. process then takes the knobs, smooths them,
 * updates the detectors and computes the gain, one sample at a time. follow runs only the knob and
 * detector part of that path, so both methods share env and the smoothed knobs, and a later
 * process call carries on from them.
 */
#include "stages/pedals/Compressor.h"

#include "dsp/amp/LogCosh.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
// ln cosh(4v) / 16 without overflow: the antiderivative of tanh(4v) / 4.
double saturatorAntiderivative(double v) noexcept { return logCosh(4.0 * v) / 16.0; }
} // namespace

// Factor of a one-pole smoother whose remaining distance shrinks to 1/e after the given time:
// 0.020 s at 48000 Hz gives exp(-1/960), about 0.999.
float Compressor::coefficient(double seconds) const noexcept
{
    return static_cast<float>(std::exp(-1.0 / (seconds * rate)));
}

void Compressor::prepare(double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    env[0] = env[1] = 0.0f;
    gainReductionDb = 0.0f;
    squeeze = -1.0f;
    meterDb.store(0.0f, std::memory_order_relaxed);
    modeFade = classic ? 1.0f : 0.0f;
    optoEnv = 0.0f;
    lowpassOut = 0.0f;
    prevInput = 0.0;
    prevAntiderivative = saturatorAntiderivative(0.0);
    makeup = -1.0f;
    makeupTarget = 0.0f;
    counter = 0;
    optoRelease = coefficient(0.9);
    lowpassStep = static_cast<float>(1.0 - std::exp(-2.0 * M_PI * 5500.0 / rate));
}

float Compressor::classicMakeup(float squeezeKnob) noexcept
{
    const double drive = std::pow(10.0, (30.0 * squeezeKnob + 6.0) / 20.0);
    const double lm = 0.06 * drive;
    double k = std::min(0.12 * std::cbrt(lm / 0.12), lm);
    for (int i = 0; i < 12; ++i)
    {
        const double r3 = std::pow(k / 0.12, 3.0);
        k = std::max(1e-9, k - ((1.0 + r3) * k - lm) / (1.0 + 4.0 * r3));
    }
    return static_cast<float>(0.0522 / k);
}

// A negative squeeze, left by prepare, makes the first block start on the knob values instead of
// gliding from old ones.
void Compressor::takeKnobsIfUnset(float s, float a, float l, float b) noexcept
{
    if (squeeze >= 0.0f)
        return;
    squeeze = s;
    attack = a;
    level = l;
    blend = b;
}

void Compressor::smoothKnobs(float g, float s, float a, float l, float b) noexcept
{
    squeeze = g * squeeze + (1.0f - g) * s;
    attack = g * attack + (1.0f - g) * a;
    level = g * level + (1.0f - g) * l;
    blend = g * blend + (1.0f - g) * b;
}

// Both detectors share one attack, 0.5 ms at knob 0 and 30 ms at 1, and differ only in release.
// The exponential is computed again only while the smoothed attack knob still moves.
void Compressor::detect(float x2, const float (&releases)[2]) noexcept
{
    if (!attackCoef.matches(attack, rate))
        attackCoef = { attack, rate,
                       static_cast<float>(std::exp(-1.0 / (rate * (0.0295 * attack * attack + 0.0005)))) };
    const float a = attackCoef.value;
    for (int d = 0; d < 2; ++d)
    {
        const float c = x2 > env[d] ? a : releases[d];
        env[d] = c * env[d] + (1.0f - c) * x2;
    }
}

void Compressor::follow(const float* samples, int numSamples, float s, float a, float l, float b) noexcept
{
    meterDb.store(0.0f, std::memory_order_relaxed);
    takeKnobsIfUnset(s, a, l, b);
    const float g = coefficient(0.020);
    const float releases[2] = { coefficient(0.060), coefficient(0.250) };
    for (int i = 0; i < numSamples; ++i)
    {
        smoothKnobs(g, s, a, l, b);
        detect(samples[i] * samples[i], releases);
    }
}

void Compressor::process(float* samples, int numSamples, float s, float a, float l, float b) noexcept
{
    if (numSamples <= 0)
    {
        meterDb.store(0.0f, std::memory_order_relaxed);
        return;
    }
    takeKnobsIfUnset(s, a, l, b);
    const float g = coefficient(0.020);
    const float makeupStep = 1.0f - coefficient(0.010);
    const float modeStep = static_cast<float>(1.0 / (0.02 * rate));
    const float releases[2] = { coefficient(0.060), coefficient(0.250) };
    float blockMax = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        smoothKnobs(g, s, a, l, b);
        detect(x * x, releases);
        // The slow detector counts about 5 dB lower, so it takes over once the fast one has
        // dropped further than that, which lengthens the release after sustained playing. The
        // 1e-12 keeps the logarithm finite on silence.
        const float levelDb = 10.0f * std::log10(std::max(env[0], 0.3f * env[1]) + 1e-12f);

        // Squeeze 0.5 gives threshold -27 dB, ratio 3.625 and slope 0.724, so a level of -17 dB is
        // 10 dB over and is reduced by 7.2 dB. The knee's parabola meets the straight line at 5 dB
        // over.
        const float threshold = -10.0f - 34.0f * squeeze;
        const float ratio = 1.5f + 8.5f * squeeze * squeeze;
        const float slope = 1.0f - 1.0f / ratio;
        const float over = levelDb - threshold;
        float reduction = 0.0f;
        if (over > 5.0f)
            reduction = over * slope;
        else if (over > -5.0f)
            reduction = slope * (over + 5.0f) * (over + 5.0f) / 20.0f;

        const float levelGainDb = (level - 0.5f) * 24.0f;
        if (!dryGainCoef.matches(level, rate))
            dryGainCoef = { level, rate, std::pow(10.0f, levelGainDb / 20.0f) };
        const float dryGain = dryGainCoef.value;
        // The threshold is negative, so its term raises the gain: 5.9 dB at squeeze 0.5. The dry
        // path gets the level gain but not this make-up.
        float wet = x * std::pow(10.0f, (levelGainDb - 0.3f * slope * threshold - reduction) / 20.0f);
        const float dry = x * dryGain;

        // Also runs while modeFade is above 0, so that switching back to modern can fade out.
        if (classic || modeFade > 0.0f)
        {
            modeFade = std::clamp(modeFade + (classic ? modeStep : -modeStep), 0.0f, 1.0f);
            if (counter++ % 16 == 0)
            {
                makeupTarget = classicMakeup(squeeze);
                makeup = makeup < 0.0f ? makeupTarget : makeup + (makeupTarget - makeup) * makeupStep;
            }
            const double u = prevInput;
            const double xd = x;
            const double ax = saturatorAntiderivative(xd);
            // Averages tanh(4v) / 4 between the previous and the current input, which lowers
            // aliasing. When the two nearly coincide the quotient would lose its precision, so the
            // curve is read at their midpoint.
            const double sat =
                std::abs(xd - u) > 1e-5 ? (ax - prevAntiderivative) / (xd - u) : std::tanh(2.0 * (u + xd)) / 4.0;
            prevInput = xd;
            prevAntiderivative = ax;

            const float drive = std::pow(10.0f, (30.0f * squeeze + 6.0f) / 20.0f);
            // The envelope still comes from the previous output sample, which closes the feedback
            // loop. At 0.12 pull is 2, a reduction of 6 dB.
            const float pull = 1.0f + std::pow(optoEnv / 0.12f, 3.0f);
            const float r = drive * static_cast<float>(sat) / pull;
            const float classicReduction = 20.0f * std::log10(pull);
            if (!optoAttackCoef.matches(attack, rate))
                optoAttackCoef = { attack, rate,
                                   static_cast<float>(std::exp(-1.0 / (rate * (0.007 * attack + 0.001)))) };
            const float optoAttack = optoAttackCoef.value;
            if (std::abs(r) > optoEnv)
                optoEnv += (std::abs(r) - optoEnv) * (1.0f - optoAttack);
            else
                optoEnv *= optoRelease;
            lowpassOut += (r - lowpassOut) * lowpassStep;
            const float classicWet = dryGain * lowpassOut * makeup;

            const float mix = (3.0f - 2.0f * modeFade) * modeFade * modeFade;
            reduction += (classicReduction - reduction) * mix;
            wet += (classicWet - wet) * mix;
        }

        gainReductionDb = reduction;
        blockMax = std::max(blockMax, reduction);
        samples[i] = dry + (wet - dry) * blend;
    }
    meterDb.store(blockMax, std::memory_order_relaxed);
}

} // namespace virn::dsp
