#pragma once

#include "dsp/synth/DavodoEnvelope.h"
#include "dsp/synth/LadderFilter.h"
#include "dsp/synth/LayerVoice.h"
#include "dsp/synth/OscUnit.h"

#include <cstdint>

namespace virn::dsp
{

// One of the engine's four voices (voice 0 leads, 1 to 3 harmonise): three oscillators, a main
// and a low-band ladder per channel, amplitude and filter envelopes, pitch and glide state, and
// five layers for layered patches. Plain record, rendered on the audio thread.
struct DavodoVoice
{
    static constexpr int oscillatorCount = 3;
    static constexpr int layerCount = 5;

    OscUnit osc[oscillatorCount];
    float subPhase = 0.0f;
    double rate = 96000.0;
    LadderFilter mainL, mainR, lowL, lowR;
    DavodoEnvelope ampEnv;
    DavodoEnvelope filterEnv;
    int note = -1;
    float currentPitch = 48.0f;
    float targetPitch = 48.0f;
    float level = 1.0f;
    float subRateHz = 50.0f;
    float cutoffScale = 1.0f;
    float gain = 0.0f;
    float noteAge = 0.0f;
    bool isHarmony = false;
    bool gliding = false;
    float bendOffset = 0.0f;
    float bendReference = 0.0f;
    LayerVoice layers[layerCount];
    uint32_t noiseSeed = 0x9E3779B9u;
    bool layersStarted = false;
    int layersNote = -1;
    int layersOnset = 0;
    int lastNote = -1;
    double lastNoteMs = 0.0;

    LadderFilter* ladders() noexcept { return &mainL; }
};

} // namespace virn::dsp
