#pragma once

#include "dsp/filters/Biquad.h"

#include <vector>

namespace virn
{

// One cabinet microphone's tone, passed by value from the parameters to the cabinet
// engine, which bakes it into the mic's IRs off the audio thread.
struct MicTone
{
    float distance = 1.0f;  // inches from the speaker; 0..12 is used
    float proximity = 0.5f; // proximity factor of the mic model; set before every bake
    bool eqOn = true;
    float lowCut = 20.0f;     // Hz, active above 20.5
    float lowGain = 0.0f;     // dB
    float midGain = 0.0f;     // dB
    float midFreq = 1200.0f;  // Hz
    float highGain = 0.0f;    // dB
    float highCut = 20000.0f; // Hz, active below 19950
    float lowFreq = 120.0f;   // Hz
    float highFreq = 4500.0f; // Hz
    float midQ = 0.9f;
    float angle = 0.0f;    // degrees off axis; 0..90 is used
    int speakerTarget = 0; // 0 keeps the IR's speaker, k >= 1 swaps to speaker code k - 1
    int speakerSource = 1; // speaker code of the IR (-1 unknown, -2 bass cabinet, >= 1000 a pair)
    int ampTapOhms = 8;
    int cabOhms = 8;
    int sourcePercent = 100;
    int otherCabOhms = 0; // <= 0: no second cabinet on the amp
    int otherCabSpeaker = 1;
    bool seriesWiring = false;

    // The tone a cabinet starts with and falls back to for a neutral request.
    static MicTone defaultTone() noexcept { return {}; }

    // A tone no request can equal (negative distance): forces the next bake.
    static MicTone sentinelTone() noexcept
    {
        MicTone t;
        t.distance = -1.0f;
        return t;
    }

    bool eqIsFlat() const noexcept;
    bool hasSpeakerSwap() const noexcept;
    bool loadUnchanged() const noexcept;

    // True when baking this tone changes nothing.
    bool isNeutral() const noexcept;

    // Equality as far as the baked result is concerned (proximity is not compared; the
    // speaker fields only where a swap or a load change makes them matter).
    bool sameTone(const MicTone& other) const noexcept;

    // The mic EQ as sections in processing order; empty when off or flat.
    void designEq(double sampleRate, std::vector<dsp::Biquad>& sections) const;
};

// The speaker a tone ends up sounding as: the swap target when the source is known, else
// the first speaker of a pair, V30 (1) for an unknown or bass source, or the source itself.
int effectiveSpeaker(const MicTone& tone) noexcept;

// Magnitude of the mic EQ in dB at a frequency, evaluated at 48 kHz (for drawing).
double micToneMagnitude(const MicTone& tone, double frequency);

} // namespace virn
