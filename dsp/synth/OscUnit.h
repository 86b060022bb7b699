#pragma once

#include <cstdint>

namespace virn::dsp
{

// One synth oscillator with up to seven unison copies (each with its own phase, detune, drift,
// vibrato, start delay and scoop) summed to a constant-power stereo pair. Waveforms: band-limited
// saw and pulse (polynomial band-limited steps) and a morph across the shared wavetables.
// A plain record: prepare on the message thread; set-up, noteOn, updatePitch and render on the
// audio thread, where nothing allocates.
struct OscUnit
{
    static constexpr int maxCopies = 7;

    int32_t unisonCount = 5;
    int32_t waveform = 0; // 0 saw, 1 pulse, any other value the wavetable
    float detuneCents = 12.0f;
    float driftDepth = 3.0f;
    float stereoSpread = 0.8f;
    float pulseWidth = 0.5f;
    float tablePosition = 0.0f;
    float phase[maxCopies] {};
    float increment[maxCopies] {};
    float detuneOffset[maxCopies] {};
    float gainLeft[maxCopies] {};
    float gainRight[maxCopies] {};
    float drift[maxCopies] {};
    float driftTarget[maxCopies] {};
    float driftCoef = 0.0f;
    float outputGain = 1.0f;
    int32_t driftCounter = 0;
    double sampleRate = 96000.0;
    uint32_t rngA = 0x9E3779B9u;
    float vibratoDepth = 0.0f;
    float vibratoRate = 5.5f;
    float vibratoWander = 0.0f;
    float vibratoPhase[maxCopies] {};
    float vibratoRateFactor[maxCopies] {};
    float vibratoDepthFactor[maxCopies] {};
    float vibratoDepthTarget[maxCopies] {};
    uint32_t rngB = 0x9E3779B9u;
    float startSpreadMs = 0.0f;
    float randomPitchCents = 0.0f;
    float scoopCents = 0.0f;
    float fade[maxCopies] {};
    float pitchOffset[maxCopies] {};
    float randomOffset[maxCopies] {};
    float scoop[maxCopies] {};
    float fadeCoef = 0.0f;
    int32_t delay[maxCopies] {};
    uint32_t rngC = 0x9E3779B9u;
    const float* wavetables = nullptr; // the shared set; null plays the wavetable waveform silent

    // The unison value of a patch as the unit uses it: 1..7.
    static int clampUnison(int u) noexcept { return u < 2 ? 1 : (u >= 7 ? 7 : u); }

    // Binds the unit to the shared tables (built here on first use) and its rate, seeds its three
    // generators and draws its start phases. Message thread (engine preparation).
    void prepare(double rate, uint32_t seed);

    // Detune offsets, pan gains and output gain from unisonCount, detuneCents and stereoSpread;
    // leaves phases, drift and vibrato running. Any thread, real-time safe.
    void applyUnisonSpread() noexcept;

    // Randomises start delays, pitch offsets and scoops for a new note. Audio thread.
    void noteOn() noexcept;

    // Control-rate update of every copy's phase increment; samples is the unit samples since the
    // last call. Audio thread.
    void updatePitch(float frequencyHz, int samples, float detuneScale, float vibratoAmount) noexcept;

    // One sample of every copy, summed. Audio thread.
    void render(float& left, float& right) noexcept;

    // The band-limited step correction for a phase t just past (or just before) a wrap.
    static float blep(float t, float dt) noexcept
    {
        if (t < dt)
        {
            const float x = t / dt;
            return 2.0f * x - x * x - 1.0f;
        }
        if (t > 1.0f - dt)
        {
            const float x = (t - 1.0f) / dt;
            return x * x + 2.0f * x + 1.0f;
        }
        return 0.0f;
    }

    // The wavetable level whose harmonics all fit below half the rate at increment dt.
    static int levelForIncrement(float dt) noexcept;
};

} // namespace virn::dsp
