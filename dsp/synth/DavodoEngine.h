#pragma once

#include "dsp/synth/DavodoLfo.h"
#include "dsp/synth/DavodoPatch.h"
#include "dsp/synth/DavodoVoice.h"
#include "dsp/synth/FormantBank.h"
#include "dsp/synth/GrainCloud.h"
#include "dsp/synth/GuitarNoteTracker.h"
#include "dsp/synth/HalfbandDecimator.h"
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

    // One control tick of the vowel formant coefficients: follows the lead's envelope and slow
    // modulation B, and skips the trig when the smoothed vowel has settled. Audio thread.
    void updateFormants(const DavodoPatch& p) noexcept;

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
    float transposeGlideCoef = 0.0f; // per host sample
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
    FormantBank formantBank, formantBank2;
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
    GuitarNoteTracker tracker;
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

    // ---- Rendering ----

    // Renders numSamples (at most the prepared block) of the synth from the mono guitar input,
    // overwriting both outputs. `heardGuitar`, when given, is the guitar as the chain plays it
    // (transposed): the grain recorder takes it in place of the input, which the tracker keeps.
    // Audio thread: no allocation, no locks.
    void process(const float* input, float* outLeft, float* outRight, int numSamples,
                 const float* heardGuitar = nullptr) noexcept;

    // The violin zone (0..13, first layer) whose root lies nearest to a note; the lower on a tie.
    int nearestViolinZone(float note) const noexcept;
    // One Catmull-Rom sample of zone z at position q (bank samples), advancing q by d through the
    // zone's sustain loop. Audio thread.
    float readViolin(int z, double& q, float d) const noexcept;

    // Parameters written by the stage before every block (audio thread).
    float sustainAmount = 0.0f;
    bool glideOn = false, tuneFollowOn = false, pitchFollow = false;
    float learnedTuneCents = 0.0f;
    float tempoBpm = 120.0f;
    // The chain's transpose in whole semitones. Everything the synth plays is offset by
    // `transposeOffset`, which glides to it with the guitar shifter's 40 ms time constant, so
    // the synth moves with the transposed guitar while the tracker keeps the fingered notes.
    float transposeSemitones = 0.0f;
    float transposeOffset = 0.0f;

    // Forgets the tune learner's current note (the stage does this when auTune changes). Audio thread.
    void clearTuneNote() noexcept;
    // Forgets everything the tune learner gathered; the learnt offset returns to 0. Message
    // thread (prepare) or audio thread.
    void clearTuneLearner() noexcept;

    // Render state.
    float pulseLevel = 0.0f, pulse2Level = 0.0f;
    int controlCountdown = 0;
    float velocity = 0.0f;
    int onsetCount = 0;
    float retriggerGain = 1.0f;
    int fadeOutLeft = 0, fadeOutLength = 1;
    bool fadeInActive = false;
    double fadeOutMs = 0.0;
    int retriggerCount = 0;
    float aux = 0.0f;
    float busOut[2][2][2] {}; // [run][bus 1 or 2][channel]

    // Control tick state.
    int effectiveNote = -1;
    int samplesSinceLead = 1 << 28;
    bool bendRestart = false, glideRestart = false;
    float msSinceOnset = 0.0f;
    int onsetLead = -1;
    bool chiffPending = false;
    int chiffCountdown = 0;
    float sustainHoldLevel = 0.0f, sustainEnvAverage = 0.0f, sustainHoldMs = 0.0f, sustainSilenceMs = 0.0f;
    float dynamicLevel = 1.0f, noteActivity = 0.0f, layerDynamics = 0.0f;
    float tuneSemitones = 0.0f, bend = 0.0f;
    bool bendEstablished = false;

    // Octave hold (glide mode): after an attack, a note the quick reading agrees on twice may
    // stand in for the tracker's octave of it.
    bool octaveHoldArmed = false;
    float octaveHoldMs = 0.0f;
    int octaveHoldFrame = -1, octaveCandidate = -1, octaveCandidateCount = 0, octaveMissCount = 0;
    int heldNote = -1;

    // Bend follower (glide mode): the lead voice follows bends, slides and vibrato of the held
    // string between the tracker's note decisions.
    bool bendLocked = false, bendReleasePending = false;
    int bendFrame = -1, steadyCount = 0, steadyRun = 0, bendCount = 0, jumpCount = 0, rampSteps = 0;
    float msSinceReading = 0.0f, bendTarget = 0.0f, bendBase = 0.0f;
    float lastReading = 0.0f, prevReading = 0.0f, jumpReading = 0.0f, releaseMs = 0.0f;
    float suspectMs = 0.0f;

    // Tune learner: how far the guitar sits from concert pitch, from steady clean readings.
    static constexpr int tuneHistorySize = 1250;
    int tuneFrame = -1, tuneRun = 0, tuneRingPos = 0;
    float tuneRing[8] {};
    float tuneReference = 0.0f;
    bool tuneReferenceSet = false, tuneNoteCounted = false;
    float tuneHistory[tuneHistorySize] {};
    float tuneScratch[tuneHistorySize] {};
    int tuneHistoryPos = 0, tuneHistoryCount = 0, tuneNewEntries = 0, tuneDistinctNotes = 0;
    float learnedTargetCents = 0.0f;

    // Grain control: the harmony the grains follow and the tempo-synchronous spawns.
    float chordTimerMs = 0.0f, lastSixteenth = 0.0f;
    uint32_t acceptedChord = 0, pendingChord = 0;
    bool noteWasActive = false;
    float chiffTime = 1e9f, chiffHz = 440.0f, chiffPitch = 0.0f;
    int lastLead = -1, changeTarget = -1, octaveTarget = -1, startLead = -1;
    float changeMs = 0.0f, octaveMs = 0.0f, startMs = 0.0f, glideStartMs = -1.0f;
    int lastPitchMemory = -1; // the engine's last-pitch memory, cleared by a retrigger

    // Effects chain state.
    float pickNoiseTime = 1e9f;
    // Flutter and rumble each keep their own countdown, target and generator: sharing them would
    // let one stage's random draws reshape the other's modulation.
    int flutterCountdown = 0;
    float flutterTarget = 28.0f, flutterRate = 28.0f, flutterPhase = 0.0f;
    uint32_t flutterRng = 0x6C078965u;
    int rumbleCountdown = 0;
    float rumbleTarget = 0.3f, rumbleEnv = 0.0f, rumbleGain = 0.3f;
    uint32_t rumbleRng = 0x5851F42Du;
    OnePole rumbleLow[3][2];
    float highPassState[2][4] {};
    float reverbHighState[2][2] {}, reverbLowState[2] {}; // input high-pass {x1, y1} and low-pass per channel
    float violinNote = 0.0f, zeroCrossHz = 0.0f, zeroCrossPrev = 0.0f;
    int zeroCrossLast = 0, zeroCrossCounter = 0;

    // One control tick (every 8 host samples). Audio thread.
    void controlTick() noexcept;
    // Starts or moves a voice to a note. Audio thread.
    void noteOn(DavodoVoice& voice, int note, bool keepGlide) noexcept;
    // One voice-rate sample of an oscillator patch or a layer patch. Audio thread.
    void renderOscVoices(float& left, float& right) noexcept;
    void renderLayerVoices(int run, float& left, float& right) noexcept;

    // The notes the guitar holds, highest first, at most six. Audio thread.
    int heldNotes(int* out) const noexcept;

    // One sample of the comb reverb stage, adding reverbMix x its output to both channels
    // (run by the effects chain while the patch's reverbMix is above 0). Audio thread.
    void combReverb(float& L, float& R) noexcept;

private:
    void onsetHandling() noexcept;
    void octaveHold(int& note, bool& activeNote, float dt) noexcept;
    void octaveCorrections(int& note) noexcept;
    bool bendFollower(float dt) noexcept;
    void tuneLearning() noexcept;
    void grainControl(int note, bool activeNote) noexcept;
    void grainOnsetMarks() noexcept;
    void grainStage(float x, float& L, float& R) noexcept;
    void clearBendFollower() noexcept;
    void violinSample(float x, bool stroke, float& left, float& right) noexcept;
    void effectsChain(float x, float& L, float& R, const float* bus1, const float* bus2, float& chiff, float& noiseL,
                      float& noiseR) noexcept;
    void leadAllocation(int note, bool activeNote, float dt) noexcept;
    void harmonyVoices(int leadTarget) noexcept;
    void voiceUpdate(DavodoVoice& voice, float globalOffset) noexcept;
    void layerUpdate(DavodoVoice& voice, int index, float globalOffset, float dt) noexcept;
    void silenceVoices() noexcept;
    void clearRenderState() noexcept;
    void seedGenerators() noexcept;
    void loadViolinBank();
    void clearViolinPlayer() noexcept;
    // Everything reset clears but the note tracker.
    void clearPlayingState() noexcept;
    bool playsViolin() const noexcept;

    const void* violinImage = nullptr;
    size_t violinImageSize = 0;
};

} // namespace virn::dsp
