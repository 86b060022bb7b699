#pragma once

#include <cstdint>

namespace virn::dsp
{

// One of the five layers of a layered patch (used while the patch's layersOn is above 0).
// The member initialisers are the values most layers hold. Plain constant data, any thread.
struct DavodoLayerSettings
{
    bool on = false;
    int32_t waveform = 0; // 0 saw, 1 pulse, 2 or more wavetable
    int32_t unison = 5;
    float detune = 10.0f; // cents
    float drift = 3.0f;   // cents
    float width = 0.8f;
    float pulseWidth = 0.5f;
    float tablePosition = 0.0f;
    float semitones = 0.0f;
    float level = 1.0f;
    float pan = 0.0f; // -1 left .. +1 right
    float cutoffHz = 1200.0f;
    float keyTrack = 0.5f; // octaves per octave around note 60
    float resonance = 0.1f;
    float drive = 1.1f;
    float filterEnvOctaves = 1.0f;
    float dynamicsOctaves = 0.0f;
    float lfoCutoffOctaves = 0.05f;
    float maxCutoffHz = 0.0f; // a ceiling when above 0
    float ampAttackMs = 300.0f;
    float ampDecayMs = 600.0f;
    float ampSustain = 0.9f;
    float ampReleaseMs = 900.0f;
    float filterAttackMs = 300.0f;
    float filterDecayMs = 800.0f;
    float filterSustain = 0.5f;
    float filterReleaseMs = 900.0f;
    float vibratoDepth = 0.0f; // cents
    float vibratoRateHz = 5.3f;
    float vibratoWander = 0.4f;
    float vibratoDelayMs = 250.0f;
    float vibratoFadeMs = 600.0f;
    float startSpreadMs = 0.0f;
    float randomPitchCents = 0.0f;
    float scoopCents = 0.0f;
    float noiseLevel = 0.0f;
    float noiseEnvLevel = 0.0f;
    float noiseQ = 5.0f;
    float harmonyLevel = 1.0f;
    float pluckAccent = 0.0f;
    int32_t bus = 0; // 0 main output, 1 formant bus, 2 body bus
    float keyLow = 0.0f;
    float keyHigh = 127.0f;
};

} // namespace virn::dsp
