/*
 * Synthesises static, a carrier whistle and a formant buzz sample by sample, mixed by how far a
 * smoothed dial stands from the nearest station. prepare derives the smoothing coefficients from
 * the rate and then resets the state, so it has to run before render at a new rate. render carries
 * phases, filter memories and envelope from one block to the next, so consecutive blocks join
 * without a step.
 */
#include "dsp/sources/RadioVoiceSynth.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Per-sample step that closes 63 % of the gap to a target in `seconds`: 4 ms at 48 kHz is 192
// samples, giving about 0.0052.
float onePoleCoefficient(float seconds, float rate) noexcept { return 1.0f - std::exp(-1.0f / (seconds * rate)); }

// A state-variable band-pass; `tuning` is 2 sin(pi f / rate), `damping` 1/Q.
float resonate(float x, float& low, float& band, float tuning, float damping) noexcept
{
    // The band-pass step uses the low-pass value just updated. Both live in the caller's
    // references, so each formant needs its own pair.
    low += tuning * band;
    const float high = x - low - damping * band;
    band += tuning * high;
    return band;
}
} // namespace

void RadioVoiceSynth::prepare(double sampleRate) noexcept
{
    rate = float(sampleRate > 0.0 ? sampleRate : 48000.0);
    attack = onePoleCoefficient(0.004f, rate);
    release = onePoleCoefficient(0.06f, rate);
    dialSmoothing = onePoleCoefficient(0.012f, rate);
    loudnessSmoothing = onePoleCoefficient(0.05f, rate);
    reset();
}

void RadioVoiceSynth::reset() noexcept
{
    envelope = 0.0f;
    // Negative means no position yet: the next render starts at its target instead of gliding
    // there.
    dial = -1.0f;
    speedSmoothed = 0.0f;
    whistlePhase = buzzPhase = vibratoPhase = 0.0;
    noiseState = 0x1234567u;
    staticLow = staticHigh = 0.0f;
    f1Low = f1Band = f2Low = f2Band = 0.0f;
    loudness = 0.0f;
}

float RadioVoiceSynth::detuning(float position) noexcept
{
    float nearest = 1.0f;
    for (const float s : stations)
        nearest = std::min(nearest, std::abs(position - s));
    return nearest;
}

float RadioVoiceSynth::render(bool gate, float position, float speed, float* const* channels, int numChannels,
                              int n) noexcept
{
    // The exponential release only approaches 0, so it is cut at 1e-5, about 0.7 s after the gate
    // closes at full level.
    if (!gate && envelope < 1.0e-5f)
    {
        envelope = 0.0f;
        loudness = 0.0f;
        dial = -1.0f;
        return 0.0f;
    }
    // std::clamp lets NaN through, and a NaN would stay in the smoothers and filters, hence the
    // finite check first.
    const float target = std::clamp(std::isfinite(position) ? position : 0.0f, 0.0f, 1.0f);
    const float turning = std::clamp(std::isfinite(speed) ? speed : 0.0f, 0.0f, 20.0f);
    if (dial < 0.0f)
        dial = target;

    for (int i = 0; i < n; ++i)
    {
        envelope += (gate ? attack : release) * ((gate ? 1.0f : 0.0f) - envelope);
        dial += dialSmoothing * (target - dial);
        speedSmoothed += dialSmoothing * (turning - speedSmoothed);

        // At d = 0.01 onStation is 0.17 and nearStation 0.875, so whistle and faint voice overlap.
        // The voice is gone from 0.012 outwards, the whistle from 0.08.
        const float d = detuning(dial);
        const float onStation = std::max(0.0f, 1.0f - d / 0.012f);
        const float nearStation = std::max(0.0f, 1.0f - d / 0.08f);
        const float sweep = 0.4f + 0.6f * std::min(1.0f, speedSmoothed / 4.0f);

        // Static: white noise from a fixed-seed generator, narrowed to a receiver's band.
        noiseState = noiseState * 1664525u + 1013904223u;
        const float white = float(int32_t(noiseState)) * (1.0f / 2147483648.0f);
        staticLow += 0.35f * (white - staticLow);
        staticHigh += 0.02f * (staticLow - staticHigh);
        const float hiss = (staticLow - staticHigh) * (0.25f + 0.75f * (1.0f - onStation));

        // The beat between the station's carrier and the dial.
        const double whistleHz = std::clamp(double(d) * whistleHzPerUnit, 30.0, 4000.0);
        whistlePhase += whistleHz / rate;
        whistlePhase -= std::floor(whistlePhase);
        const float whistle = float(std::sin(twoPi * whistlePhase)) * 0.5f * nearStation * (1.0f - onStation) * sweep;

        // The station's voice: a band-limited-enough buzz with a little vibrato, through formants
        // that move with the dial so a slow turn across a station sounds like syllables.
        vibratoPhase += 5.3 / rate;
        vibratoPhase -= std::floor(vibratoPhase);
        buzzPhase += buzzHz * (1.0 + 0.02 * std::sin(twoPi * vibratoPhase)) / rate;
        buzzPhase -= std::floor(buzzPhase);
        const float buzz = float(2.0 * buzzPhase - 1.0);
        // Each half of the dial sweeps the vowel from 0 to 1. The jump back at 0.5 is masked: the
        // nearest station is 0.09 away, so onStation is 0.
        const float vowel = std::clamp((dial - (dial > 0.5f ? 0.5f : 0.0f)) * 2.0f, 0.0f, 1.0f);
        const float f1 = 2.0f * std::sin(float(M_PI) * std::min(0.45f * rate, 350.0f + 450.0f * vowel) / rate);
        const float f2 = 2.0f * std::sin(float(M_PI) * std::min(0.45f * rate, 2200.0f - 1300.0f * vowel) / rate);
        // The resonators ring up to five times their input at their peaks; 0.15 brings the voice
        // back beside the static.
        const float voice =
            0.15f * (resonate(buzz, f1Low, f1Band, f1, 0.2f) + 0.6f * resonate(buzz, f2Low, f2Band, f2, 0.15f));

        const float y = outputPeak * envelope * (0.5f * hiss + whistle + onStation * voice);
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] += y;
        loudness += loudnessSmoothing * (std::abs(y) - loudness);
    }
    if (!gate && envelope < 1.0e-5f)
        loudness = 0.0f;
    return loudness;
}

} // namespace virn::dsp
