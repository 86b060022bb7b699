/*
 * Runs up to seven detuned copies of one waveform and sums them into a stereo pair. Work is split
 * by rate: applyUnisonSpread fixes detune and pan, noteOn draws per-note offsets, updatePitch
 * folds detune, drift, vibrato and scoop into a phase increment, and render advances the phases by
 * it. Increments therefore hold until updatePitch runs again, and a changed unison count needs
 * applyUnisonSpread to give its copies matching gains.
 */
#include "dsp/synth/OscUnit.h"

#include "dsp/synth/DavodoRandom.h"
#include "dsp/synth/DavodoWavetables.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr float halfPi = 1.57079632679f;
constexpr float twoPi = 6.28318530718f;
} // namespace

void OscUnit::prepare(double rate, uint32_t seed)
{
    wavetables = DavodoWavetables::shared();
    sampleRate = rate;
    // Three generators grow from one seed, each with a nonzero start: the XOR is zero exactly when
    // seed equals the constant, and that case takes the fallback.
    rngA = seed == 0 ? 0x01234567u : seed;
    rngB = seed == 0x9E3779B9u ? 0x01234567u : (seed ^ 0x9E3779B9u);
    rngC = seed == 0x85EBCA6Bu ? 0x01234567u : (seed ^ 0x85EBCA6Bu);
    fadeCoef = float(1.0 - std::exp(-1.0 / (rate * 0.045)));
    for (int i = 0; i < maxCopies; ++i)
    {
        fade[i] = 1.0f;
        pitchOffset[i] = randomOffset[i] = scoop[i] = 0.0f;
        delay[i] = 0;
    }
    for (int i = 0; i < maxCopies; ++i)
    {
        vibratoPhase[i] = uniformDraw(rngB);
        vibratoRateFactor[i] = 1.0f + 0.18f * bipolarDraw(rngB);
    }
    for (int i = 0; i < maxCopies; ++i)
    {
        vibratoDepthFactor[i] = vibratoDepthTarget[i] = 1.0f;
        phase[i] = uniformDraw(rngA);
        drift[i] = driftTarget[i] = 0.0f;
    }
    // Drift moves once per 32 samples, so 0.03125 turns the rate into steps per second and the
    // time constant is 0.18 s.
    driftCoef = float(1.0 - std::exp(-1.0 / (rate * 0.03125 * 0.18)));
    applyUnisonSpread();
}

void OscUnit::applyUnisonSpread() noexcept
{
    const int n = clampUnison(unisonCount);
    unisonCount = n;
    for (int i = 0; i < n; ++i)
    {
        const float x = n == 1 ? 0.0f : 2.0f * float(i) / float(n - 1) - 1.0f;
        // The cubic pulls inner copies towards the centre: five copies at 12 cents sit at -12,
        // -3.975, 0, 3.975 and 12.
        detuneOffset[i] = (0.45f * x * x + 0.55f) * x * detuneCents;
        const float p = 0.5f + 0.5f * stereoSpread * ((i & 1) != 0 ? -x : x);
        const float theta = p > 1.0f ? halfPi : std::max(p, 0.0f) * halfPi;
        gainLeft[i] = std::cos(theta);
        gainRight[i] = std::sin(theta);
    }
    outputGain = 1.0f / std::sqrt(float(n));
}

void OscUnit::noteOn() noexcept
{
    // Old fades and offsets may stay in place here, since render and updatePitch ignore them while
    // their settings are zero.
    if (startSpreadMs <= 0.0f && randomPitchCents <= 0.0f && scoopCents <= 0.0f)
        return;
    const int n = std::clamp(int(unisonCount), 0, maxCopies);
    for (int i = 0; i < n; ++i)
    {
        if (startSpreadMs > 0.0f)
        {
            delay[i] = int(uniformDraw(rngC) * startSpreadMs * 0.001f * float(sampleRate));
            fade[i] = 0.0f;
        }
        randomOffset[i] = bipolarDraw(rngC) * randomPitchCents;
        scoop[i] = (uniformDraw(rngC) * 0.6f + 0.4f) * -scoopCents;
        pitchOffset[i] = scoop[i] + randomOffset[i];
    }
}

void OscUnit::updatePitch(float frequencyHz, int samples, float detuneScale, float vibratoAmount) noexcept
{
    const int n = std::clamp(int(unisonCount), 0, maxCopies);
    driftCounter += samples;
    // Leftover samples carry over, so drift speed does not depend on call size: from zero, 100
    // samples give three steps and leave 4.
    while (driftCounter >= 32)
    {
        driftCounter -= 32;
        for (int i = 0; i < n; ++i)
        {
            if (uniformDraw(rngA) < 0.02f)
                driftTarget[i] = bipolarDraw(rngA);
            drift[i] += (driftTarget[i] - drift[i]) * driftCoef;
        }
    }

    const bool offsets = randomPitchCents > 0.0f || scoopCents > 0.0f;
    if (offsets)
    {
        // The scoop decays with a 60 ms time constant whatever the call size, while the random
        // offset stays for the whole note.
        const float d = float(std::exp(double(samples) / (sampleRate * -0.06)));
        for (int i = 0; i < n; ++i)
        {
            scoop[i] *= d;
            pitchOffset[i] = scoop[i] + randomOffset[i];
        }
    }

    const bool vibrato = vibratoAmount > 0.0f && vibratoDepth > 0.0f;
    const float vibratoStep = float(double(samples) * vibratoRate / sampleRate);
    for (int i = 0; i < n; ++i)
    {
        float v = 0.0f;
        if (vibrato)
        {
            const float ph = vibratoPhase[i] + vibratoRateFactor[i] * vibratoStep;
            vibratoPhase[i] = ph - std::floor(ph);
            if (uniformDraw(rngB) < 0.002f)
                vibratoDepthTarget[i] = 1.0f + vibratoWander * bipolarDraw(rngB);
            vibratoDepthFactor[i] += (vibratoDepthTarget[i] - vibratoDepthFactor[i]) * 0.002f;
            v = std::sin(twoPi * vibratoPhase[i]) * vibratoDepth * vibratoAmount * vibratoDepthFactor[i];
        }
        const float cents =
            detuneOffset[i] * detuneScale + driftDepth * detuneScale * drift[i] + v + (offsets ? pitchOffset[i] : 0.0f);
        // The 0.45 cap keeps one subtraction in render enough to wrap the phase, and keeps the two
        // blep regions, below dt and above 1 - dt, from overlapping.
        increment[i] = std::min(float(std::exp2(cents / 1200.0f) * frequencyHz / sampleRate), 0.45f);
    }
}

int OscUnit::levelForIncrement(float dt) noexcept
{
    // Counts the harmonics that fit below half the rate, then goes up one level per halving from
    // 1024: dt 0.01 gives 50, which stops at 32, level 5. The floor on dt avoids dividing by zero.
    const float ratio = 0.5f / std::max(dt, 1e-7f);
    int level = 0;
    for (float fits = 1024.0f; level < 10 && ratio < fits; fits *= 0.5f)
        ++level;
    return level;
}

void OscUnit::render(float& left, float& right) noexcept
{
    left = right = 0.0f;
    const int n = std::min(int(unisonCount), maxCopies);
    if (n < 1)
        return;
    const float pos = std::clamp(tablePosition, 0.0f, 8.0f);
    // Capped at 7 so that t0 + 1 never passes 8; position 8 becomes table 7 with mix 1.
    const int t0 = std::min(int(pos), 7);
    const float mix = pos - float(t0);
    const bool spread = startSpreadMs > 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float dt = increment[i];
        float ph = phase[i] + dt;
        if (ph >= 1.0f)
            ph -= 1.0f;
        phase[i] = ph;

        float s;
        // At the wrap the ramp jumps from 1 to -1; blep is near 1 just before it and -1 just
        // after, so both sides meet at 0.
        if (waveform == 0)
            s = (2.0f * ph - 1.0f) - blep(ph, dt);
        else if (waveform == 1)
        {
            float ph2 = ph + 1.0f - pulseWidth;
            if (ph2 >= 1.0f)
                ph2 -= 1.0f;
            s = (ph < pulseWidth ? 1.0f : -1.0f) + blep(ph, dt) - blep(ph2, dt);
        }
        else if (wavetables == nullptr)
            s = 0.0f;
        else
        {
            const int m = levelForIncrement(dt);
            const float x = ph * float(DavodoWavetables::cycleLength);
            int j = int(x);
            if (j > 2046)
                j = 2047;
            const float f = x - float(j);
            const float* A = DavodoWavetables::level(wavetables, t0, m);
            const float* B = DavodoWavetables::level(wavetables, t0 + 1, m);
            const float a = A[j] + f * (A[j + 1] - A[j]);
            const float b = B[j] + f * (B[j + 1] - B[j]);
            s = a + (b - a) * mix;
        }

        if (spread)
        {
            // The copy's phase runs on during its delay; afterwards the fade climbs with a 45 ms
            // time constant instead of switching in abruptly.
            float target = 1.0f;
            if (delay[i] > 0)
            {
                --delay[i];
                target = 0.0f;
            }
            fade[i] += (target - fade[i]) * fadeCoef;
            s *= fade[i];
        }
        left += s * gainLeft[i];
        right += s * gainRight[i];
    }
    left *= outputGain;
    right *= outputGain;
}

} // namespace virn::dsp
