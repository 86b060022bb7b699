#pragma once

#include "dsp/synth/DavodoLfo.h"
#include "dsp/synth/DavodoPatch.h"
#include "dsp/synth/DavodoVoice.h"
#include "dsp/synth/GrainCloud.h"
#include "dsp/synth/HalfbandDecimator.h"
#include "dsp/synth/NoteTrackerSetup.h"
#include "dsp/synth/OnePole.h"
#include "dsp/synth/OscUnit.h"
#include "dsp/synth/StateVariableFilter.h"
#include "dsp/synth/ViolinBank.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace virn::dsp
{

// The DAVODO guitar-following synthesiser of one chain: the selected patch, four voices, the
// chiff oscillator, the slow modulation, the engine filters, the violin bank's directory and the
// buffers of the tracker, the grain cloud and the reverb.
// Built so far: patch loading, voice set-up and preparation; the tracker, the voices' render and
// the effects chain are still to come, and nothing renders it yet.
class DavodoEngine
{
public:
    // Message thread. Builds the patch table on first use and copies its entry 0.
    DavodoEngine();

    // Where the violin bank's image lives (size in bytes); the processor hands it the embedded
    // bank. Message thread, before prepare; the image must outlive the engine.
    void setViolinBankImage(const void* image, size_t size) noexcept;

    // Derives everything that depends on the rate, builds the shared wavetables the first time
    // any engine is prepared, takes up the violin bank once, applies the current patch and clears
    // the running state. Message thread, while the audio thread is not rendering this engine;
    // allocation failures propagate as std::bad_alloc.
    void prepare(double sampleRate);

    // Selects a patch (clamped to the table) and sets the voices up for it; the same index again
    // does nothing. Audio thread between blocks: copies one record, allocates nothing.
    void loadPatch(int index) noexcept;

    // Turns the current patch into per-voice settings and engine coefficients. Audio thread
    // (from loadPatch) or message thread (from prepare); allocates nothing.
    void setupVoices() noexcept;

    // Clears the running state; patch, rates, buffers' sizes and the accepted bank stay. Audio
    // thread between blocks, or from prepare.
    void reset() noexcept;

    // Restarts glides after a pitch-follow change. Audio thread.
    void resetGlide() noexcept;

    // One control tick of the two slow modulation sources (B first, then A). Audio thread.
    void stepLfos() noexcept;

    static constexpr int voiceCount = 4;
    static constexpr int decimatorCount = 7;
    static constexpr int combCount = 6;
    static constexpr double combSeconds[combCount] = { 0.0413, 0.0539, 0.0671, 0.0797, 0.0973, 0.1139 };

    // Rates: the voices run at twice the host rate; the control tick every 8 host samples.
    double hostRate = 48000.0;
    double voiceRate = 96000.0;
    double controlRate() const noexcept { return hostRate * 0.125; }

    int patchIndex = 0;
    DavodoPatch patch;
    DavodoVoice voices[voiceCount];
    OscUnit chiffOsc;
    DavodoLfo lfoA, lfoB;
    float lfoAValue = 0.0f, lfoBValue = 0.0f; // published each tick

    // Control-rate smoothing.
    float pitchSmoothCoef = 0.0f, glideCoef = 0.0f, fiveMsCoef = 0.0f;
    float keyGainCoef = 0.0f, dynamicCoef = 0.0f;

    // Host-rate filters of the render and the effects chain.
    OnePole duckSplitL, duckSplitR;
    StateVariableFilter crossover[8]; // per channel: two high-pass then two low-pass sections
    float pulseRiseCoef = 0.0f;
    float pulse2Coef = 0.0f;
    float noteActivityCoef = 0.0f;
    OnePole shelfLowL, shelfLowR;
    StateVariableFilter bodyBank[6][2];
    StateVariableFilter airBandL, airBandR;
    OnePole airLowL, airLowR;
    OnePole pickLowL, pickLowR;   // 1800 Hz
    OnePole pickHighL, pickHighR; // 6000 Hz
    StateVariableFilter pickBandL, pickBandR;
    StateVariableFilter outputLowL, outputLowR;
    StateVariableFilter chiffBand;
    float chiffDecay = 0.09f, pickNoiseDecay = 0.07f;
    float chiffPitchDecay = 0.0f;
    float outputGain = 0.5f;
    bool formantRecompute = true;
    float formantVowel = -1.0f;
    uint32_t pickNoiseRng[2] { 0x1B873593u, 0xCC9E2D51u };
    uint32_t breathRng = 0x68E31DA4u, airRng = 0x2545F491u, grainControlRng = 0x510E527Fu;
    float noiseLevel = 0.0f, noiseTarget = 0.0f;
    float dcBlockPole = 0.0f;
    float dcBlockL[2] {}, dcBlockR[2] {};
    double beatPhase = 0.0;
    double tempoRate = 48000.0;

    // Reverb: comb and all-pass lines per channel, gains from the patch.
    struct ReverbChannel
    {
        std::vector<float> comb[combCount];
        int combPos[combCount] {};
        float combFilter[combCount] {};
        std::vector<float> allpass[2];
        int allpassPos[2] {};
    };
    ReverbChannel reverb[2];
    float combFeedback[combCount] {};
    float reverbLowCutPole = 0.0f, reverbFixedCoef = 0.0f, reverbDampingCoef = 0.0f;

    HalfbandDecimator decimators[decimatorCount];
    NoteTrackerSetup tracker;
    GrainCloud grains;

    // The violin bank: the directory copied from the image once it is accepted.
    ViolinBank::Zones violinZones {};
    const int16_t* violinSamples = nullptr;
    uint32_t violinSampleCount = ViolinBank::sampleCount;
    bool violinBankLoaded = false;
    double violinRate = 48000.0;

    // The violin player's state, cleared by preparation and reset.
    bool violinZoneActive = false;
    double zonePos = 0.0, nextZonePos = 0.0;
    int zone = 0, nextZone = 0;
    float xfadeTime = -1.0f;
    float violinLevel = 0.0f, violinGain = 0.5f, violinAttack = 1.0f;
    float violinBright = 0.5f, violinShelf = 0.5f, violinLow1 = 0.0f, violinLow2 = 0.0f;

private:
    void loadViolinBank();
    void clearViolinPlayer() noexcept;

    const void* violinImage = nullptr;
    size_t violinImageSize = 0;
};

} // namespace virn::dsp
