/*
 * Brings the engine into a defined state and moves it between patches. Preparation derives the
 * rate-dependent constants, sizes the reverb lines, tries the violin bank, applies the patch and
 * ends in a reset. The patch is a private copy of one table record, from which the setup code
 * derives voice, filter and reverb settings whenever the patch, the rate or the running state is
 * renewed. Clearing is split in two, so that a patch change can restart the sound while the note
 * tracker goes on following the guitar.
 */
#include "dsp/synth/DavodoEngine.h"

#include "dsp/synth/DavodoPatches.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virn::dsp
{

namespace
{
constexpr double pi = 3.14159265358979323846;

// One-pole smoothing coefficient of a time constant (seconds) at a rate.
float smoothing(double seconds, double rate) { return float(1.0 - std::exp(-1.0 / (seconds * rate))); }

// Serves both the patch's oscillators and its layers. The detune weight lets setupVoices narrow
// the harmony voices, and the unison spread is worked out after the new values are in.
template <typename Settings> void copyUnitSettings(OscUnit& u, const Settings& s, float detuneWeight)
{
    u.waveform = s.waveform;
    u.unisonCount = OscUnit::clampUnison(s.unison);
    u.detuneCents = s.detune * detuneWeight;
    u.driftDepth = s.drift;
    u.stereoSpread = s.width;
    u.pulseWidth = s.pulseWidth;
    u.tablePosition = s.tablePosition;
    u.applyUnisonSpread();
}

void setTimes(DavodoEnvelope& e, float attackMs, float decayMs, float sustain, float releaseMs)
{
    e.attackMs = attackMs;
    e.decayMs = decayMs;
    e.sustain = sustain;
    e.releaseMs = releaseMs;
    // Comes after the four assignments so that the coefficients match the new times.
    e.updateCoefficients();
}

void restartEnvelope(DavodoEnvelope& e, double rate) { e.restart(rate); }
} // namespace

// Entry 0 goes with the initial patchIndex of 0, so loadPatch(0) on a new engine returns early and
// the first prepare applies the patch. The table must not be empty.
DavodoEngine::DavodoEngine() : patch(davodoPatches().front()) {}

void DavodoEngine::setViolinBankImage(const void* image, size_t size) noexcept
{
    // Only the pointer and size are kept; the image is first read in prepare.
    violinImage = image;
    violinImageSize = size;
}

void DavodoEngine::loadViolinBank()
{
    // An accepted bank is never read again, whatever the new rate.
    if (violinBankLoaded)
        return;
    const auto verdict = ViolinBank::read(violinImage, violinImageSize, violinZones, violinSamples);
    violinBankLoaded = verdict == ViolinBank::Verdict::accepted;
    // A refusal leaves the flag false, so the next prepare tries again, and drops the sample
    // pointer so that nothing can play from a refused image.
    if (!violinBankLoaded)
    {
        violinSamples = nullptr;
        juce::Logger::writeToLog(juce::String("DAVODO: violin sample bank refused (") + ViolinBank::describe(verdict)
                                 + "); SOLO VIOLIN stays silent");
    }
}

// Restores the same values the members start with in the header, so a cleared player begins like a
// new one.
void DavodoEngine::clearViolinPlayer() noexcept
{
    violinZoneActive = false;
    zonePos = nextZonePos = 0.0;
    zone = nextZone = 0;
    xfadeTime = -1.0f;
    violinLevel = 0.0f;
    violinGain = 0.5f;
    violinAttack = 1.0f;
    violinBright = violinShelf = 0.5f;
    violinLow1 = violinLow2 = 0.0f;
}

void DavodoEngine::prepare(double r)
{
    hostRate = r;
    voiceRate = 2.0 * r;
    transposeGlideCoef = float(1.0 - std::exp(-1.0 / (0.04 * r)));

    tracker.prepare(r);

    violinRate = r > 0.0 ? r : 48000.0;
    loadViolinBank();
    clearViolinPlayer();

    for (int v = 0; v < voiceCount; ++v)
    {
        auto& voice = voices[v];
        for (int l = 0; l < DavodoVoice::layerCount; ++l)
        {
            auto& layer = voice.layers[l];
            layer.filterL.start(voiceRate);
            layer.filterR.start(voiceRate);
            restartEnvelope(layer.ampEnv, voiceRate);
            restartEnvelope(layer.filterEnv, voiceRate);
            layer.noiseFilter.clear();
        }
        voice.subPhase = 0.0f;
        voice.rate = voiceRate;
        for (auto* f : { &voice.mainL, &voice.mainR, &voice.lowL, &voice.lowR })
            f->start(voiceRate);
        restartEnvelope(voice.ampEnv, voiceRate);
        restartEnvelope(voice.filterEnv, voiceRate);
    }

    for (int c = 0; c < 2; ++c)
    {
        // The right channel's lines are 7.1 and 13 percent longer, so its echoes fall at other
        // times than the left's.
        const double combFactor = c == 0 ? 1.0 : 1.071, allpassFactor = c == 0 ? 1.0 : 1.13;
        auto& ch = reverb[c];
        for (int i = 0; i < combCount; ++i)
        {
            // At 48 kHz the first left comb gets 0.0413 * 48000 = 1982.4, cut to 1982, plus 1. The
            // extra sample keeps a line from being empty, which combReverb relies on when it
            // indexes without a check. Sizing allocates, so it belongs here and not on the audio
            // thread.
            ch.comb[i].assign(size_t(std::trunc(combSeconds[i] * combFactor * r)) + 1, 0.0f);
            ch.combPos[i] = 0;
            ch.combFilter[i] = 0.0f;
        }
        ch.allpass[0].assign(size_t(std::trunc(0.0053 * allpassFactor * r)) + 1, 0.0f);
        ch.allpass[1].assign(size_t(std::trunc(0.0017 * allpassFactor * r)) + 1, 0.0f);
        ch.allpassPos[0] = ch.allpassPos[1] = 0;
    }

    // The taps are designed once and copied to each decimator.
    const auto taps = HalfbandDecimator::designTaps();
    for (auto& d : decimators)
    {
        d.taps = taps;
        d.clear();
    }

    tempoRate = r;
    beatPhase = 0.0;

    chiffBand.clear();

    pickNoiseRng[0] = 0x1B873593u;
    pickNoiseRng[1] = 0xCC9E2D51u;
    // Pole for a corner of 8 Hz, about 0.99895 at 48 kHz.
    dcBlockPole = float(std::exp(-2.0 * pi * 8.0 / r));
    for (auto* s : { dcBlockL, dcBlockR })
        s[0] = s[1] = 0.0f;
    pulse2Coef = smoothing(0.0025, r);
    noteActivityCoef = smoothing(0.06, r);
    // These two are stepped per control tick, not per sample, hence the other rate: at 48 kHz the
    // tick runs at 6000 Hz and 30 ms spans 180 ticks.
    keyGainCoef = smoothing(0.030, controlRate());
    dynamicCoef = smoothing(0.040, controlRate());
    chiffPitchDecay = float(std::exp(-1.0 / (0.025 * r)));
    pickHighL.clear();
    pickHighR.clear();
    clearTuneLearner();
    for (auto& ch : reverb)
        for (int i = 0; i < combCount; ++i)
            ch.combFilter[i] = 0.0f;
    std::memset(reverbHighState, 0, sizeof(reverbHighState));
    std::memset(reverbLowState, 0, sizeof(reverbLowState));

    grains.prepare(r);
    grains.reset();
    // Needs hostRate and voiceRate, which were set at the top.
    setupVoices();
    reset();
}

// Every generator back to its seed and every oscillator back to its start phases, so that a
// reset engine renders a given input exactly as it did after preparation.
void DavodoEngine::seedGenerators() noexcept
{
    for (int v = 0; v < voiceCount; ++v)
    {
        auto& voice = voices[v];
        const auto vv = uint32_t(v);
        // The three bases lie 977 apart and the voice step is 3 * 977 = 2931, so the twelve
        // oscillators get evenly spaced seeds without a repeat: voice 1's first follows directly
        // on voice 0's third.
        voice.osc[0].prepare(voiceRate, 0x51ED270Bu + 2931u * vv);
        voice.osc[1].prepare(voiceRate, 0x51ED2ADCu + 2931u * vv);
        voice.osc[2].prepare(voiceRate, 0x51ED2EADu + 2931u * vv);
        for (int l = 0; l < DavodoVoice::layerCount; ++l)
        {
            // Layers 0 to 3 of the four voices take the indices 0 to 15, and layer 4 takes 64 to
            // 67, clear of that range. Voice 2 gives 11 for layer 3 and 66 for layer 4.
            const uint32_t s = l < 4 ? 4u * vv + uint32_t(l) : (vv | 0x40u);
            voice.layers[l].osc.prepare(voiceRate, s * 7919u + 0xA24BAED4u);
        }
        voice.noiseSeed = 0x3C6EF372u + 131u * vv;
        voice.subPhase = 0.0f;
    }
    // Both run at the control rate, since stepLfos advances them once per tick.
    lfoA.prepare(hostRate / 8.0, 0.0f, 0x2545F491u);
    lfoB.prepare(hostRate / 8.0, 0.37f, 0x9E3779B1u);
    lfoAValue = lfoBValue = 0.0f;
    // Prepared at the host rate, not the voice rate, because the effects chain renders it once per
    // host sample.
    chiffOsc.prepare(hostRate, 0x7F4A7C15u);
    // The units' drift schedule and increments are not part of their seeding.
    const auto restart = [](OscUnit& u) {
        u.driftCounter = 0;
        for (auto& i : u.increment)
            i = 0.0f;
    };
    for (auto& voice : voices)
    {
        for (auto& o : voice.osc)
            restart(o);
        for (auto& l : voice.layers)
            restart(l.osc);
    }
    restart(chiffOsc);
}

void DavodoEngine::setupVoices() noexcept
{
    const auto& p = patch;
    for (int v = 0; v < voiceCount; ++v)
    {
        auto& voice = voices[v];
        // Voice 0 is the lead and keeps the patch's full detune; the harmony voices get 80 percent
        // of it.
        const float w = v == 0 ? 1.0f : 0.8f;
        for (int k = 0; k < DavodoVoice::oscillatorCount; ++k)
        {
            auto& u = voice.osc[k];
            copyUnitSettings(u, p.osc[k], w);
            u.vibratoDepth = p.vibratoDepth;
            u.vibratoRate = p.vibratoRateHz;
            u.vibratoWander = p.vibratoWander;
            u.startSpreadMs = p.startSpreadMs;
            u.randomPitchCents = p.randomPitchCents;
            u.scoopCents = p.scoopCents;
        }
        setTimes(voice.ampEnv, p.ampAttackMs, p.ampDecayMs, p.ampSustain, p.ampReleaseMs);
        setTimes(voice.filterEnv, p.filterAttackMs, p.filterDecayMs, p.filterSustain, p.filterReleaseMs);
        voice.isHarmony = v != 0;
        voice.level = v == 0 ? 1.0f : p.chordVoiceLevel;
        // Octaves become a frequency factor: -1 halves the harmony voices' cutoff, 0 leaves it
        // equal to the lead's.
        voice.cutoffScale = v == 0 ? 1.0f : std::exp2(p.chordCutoffOctaves);
    }

    lfoA.shape = p.lfoAShape;
    lfoA.rateHz = p.lfoARateHz;
    lfoB.shape = p.lfoBShape;
    lfoB.rateHz = p.lfoBRateHz;

    const double cr = controlRate();
    // The time constant is half the patch's figure, so 20 ms smooths with 10 ms. The floor of 1 ms
    // means a patch value of 0 still smooths a little.
    pitchSmoothCoef = smoothing(std::max(p.pitchSmoothMs, 1.0f) * 0.5 * 0.001, cr);
    glideCoef = smoothing(std::max(p.glideMs, 1.0f) * 0.001, cr);
    fiveMsCoef = smoothing(0.005, cr);

    duckSplitL.set(p.duckSplitHz, hostRate);
    duckSplitR.set(p.duckSplitHz, hostRate);

    // Keeps the crossover just below half the voice rate: at a 48 kHz host rate the ceiling is
    // 46080 Hz.
    const double crossoverHz = std::min(std::max(double(p.crossoverHz), 20.0), 0.48 * voiceRate);
    for (auto& f : crossover)
        f.set(crossoverHz, 1.4142135, voiceRate);

    pulseRiseCoef = smoothing(std::max(p.pulseAttackMs, 1.0f) * 0.001, hostRate);

    // The chiff's oscillator settings are fixed here; the patch sets its decay and level.
    chiffOsc.unisonCount = 3;
    chiffOsc.waveform = 0;
    chiffOsc.detuneCents = 9.0f;
    chiffOsc.driftDepth = 2.0f;
    chiffOsc.stereoSpread = 0.5f;
    chiffOsc.applyUnisonSpread();

    shelfLowL.set(p.shelfHz, hostRate);
    shelfLowR.set(p.shelfHz, hostRate);

    // Each row holds the left frequency, the right one 3 percent higher (260 against 267.8 Hz),
    // and a value both channels share.
    static constexpr float body[6][3] = {
        { 260.0f, 267.8f, 0.625f },        { 440.0f, 453.2f, 0.5555556f },   { 720.0f, 741.6f, 0.625f },
        { 1150.0f, 1184.5f, 0.71428573f }, { 2400.0f, 2472.0f, 0.8333333f }, { 3300.0f, 3399.0f, 0.6666667f },
    };
    for (int b = 0; b < 6; ++b)
        for (int c = 0; c < 2; ++c)
            bodyBank[b][c].set(body[b][c], body[b][2], hostRate, 0.0);
    airBandL.set(4200.0, 1.4285715, hostRate, 0.0);
    airBandR.set(4500.0, 1.4285715, hostRate, 0.0);
    airLowL.set(2800.0, hostRate);
    airLowR.set(2800.0, hostRate);
    pickLowL.set(1800.0, hostRate);
    pickLowR.set(1800.0, hostRate);
    pickHighL.set(6000.0, hostRate);
    pickHighR.set(6000.0, hostRate);

    if (p.outputLowpassHz > 0.0f)
    {
        outputLowL.set(p.outputLowpassHz, 1.4144272, hostRate);
        outputLowR.set(p.outputLowpassHz, 1.4144272, hostRate);
    }

    // The floors of 10 and 5 ms keep the effects chain from dividing by zero in its decay
    // envelopes.
    chiffDecay = std::max(p.chiffDecayMs * 0.001f, 0.01f);
    pickNoiseDecay = std::max(p.pickNoiseDecayMs * 0.001f, 0.005f);
    pickBandL.set(p.pickNoiseHz, 1.3333334, hostRate);
    pickBandR.set(1.07 * p.pickNoiseHz, 1.3333334, hostRate);

    // 0.05 * dB is dB / 20, so a patch at 0 dB plays at a gain of 0.5.
    outputGain = 0.5f * std::pow(10.0f, 0.05f * p.outputGainDb);
    // updateFormants skips its work once the vowel has settled, so a patch change has to mark the
    // coefficients as stale.
    formantRecompute = true;

    if (p.reverbMix > 0.0f)
    {
        const double T = std::max(double(p.reverbDecayS), 0.5);
        // Each comb loses 60 dB in T seconds whatever its length, so the longer ones feed back
        // less per pass. With T = 2, the 0.0413 s comb gets about 0.867 and the 0.1139 s comb
        // about 0.675.
        for (int i = 0; i < combCount; ++i)
            combFeedback[i] = float(std::pow(10.0, -3.0 * combSeconds[i] / T));
        reverbLowCutPole = float(std::exp(-2.0 * pi * p.reverbLowCutHz / hostRate));
        reverbFixedCoef = float(1.0 - std::exp(-2.0 * pi * 1600.0 / hostRate));
        reverbDampingCoef = float(1.0 - std::exp(-2.0 * pi * p.reverbDampingHz / hostRate));
    }

    if (p.layersOn > 0)
        for (int v = 0; v < voiceCount; ++v)
            for (int l = 0; l < DavodoVoice::layerCount; ++l)
            {
                const auto& s = p.layer[l];
                auto& layer = voices[v].layers[l];
                copyUnitSettings(layer.osc, s, v == 0 ? 1.0f : 0.85f);
                layer.osc.vibratoDepth = s.vibratoDepth;
                layer.osc.vibratoRate = s.vibratoRateHz;
                layer.osc.vibratoWander = s.vibratoWander;
                layer.osc.startSpreadMs = s.startSpreadMs;
                layer.osc.randomPitchCents = s.randomPitchCents;
                layer.osc.scoopCents = s.scoopCents;
                setTimes(layer.ampEnv, s.ampAttackMs, s.ampDecayMs, s.ampSustain, s.ampReleaseMs);
                setTimes(layer.filterEnv, s.filterAttackMs, s.filterDecayMs, s.filterSustain, s.filterReleaseMs);
                const float pan = std::clamp(s.pan, -1.0f, 1.0f);
                // Equal-power pan, scaled so that the centre is unity: pan 0 gives 1 on both
                // sides, pan -1 gives 1.414 on the left and 0 on the right.
                const float angle = (0.5f * pan + 0.5f) * float(pi / 2.0);
                layer.panLeft = std::sqrt(2.0f) * std::cos(angle);
                layer.panRight = std::sqrt(2.0f) * std::sin(angle);
                layer.level = v == 0 ? s.level : s.level * s.harmonyLevel;
            }
}

void DavodoEngine::loadPatch(int index) noexcept
{
    const auto& table = davodoPatches();
    const int clamped = std::clamp(index, 0, int(table.size()) - 1);
    // Compares the clamped index, so repeated requests beyond the table's end also count as the
    // same patch.
    if (clamped == patchIndex)
        return;
    // Has to be asked before the patch is overwritten, because the answer comes from the patch's
    // name.
    const bool wasViolin = playsViolin();
    patchIndex = clamped;
    patch = table[(size_t)clamped];
    // Voice notes and envelope stages are not cleared here, so within the same branch a held note
    // carries on into the new patch.
    setupVoices();
    // The branch that does not play stands still where it was left. Coming back to it, what it
    // held then must not sound again: it starts as from a fresh start and takes up whatever the
    // guitar plays now, which the tracker has followed all along.
    if (playsViolin() != wasViolin)
        clearPlayingState();
}

// The choice hangs on the exact name in the patch table: renaming that entry would switch the
// violin branch off. A patch without a name counts as not violin.
bool DavodoEngine::playsViolin() const noexcept
{
    return patch.name != nullptr && std::strcmp(patch.name, "SOLO VIOLIN") == 0;
}

void DavodoEngine::reset() noexcept
{
    // The tracker is cleared only on this path; loadPatch goes straight to clearPlayingState and
    // keeps the tracked notes.
    tracker.reset();
    clearPlayingState();
}

void DavodoEngine::clearPlayingState() noexcept
{
    seedGenerators();
    // Follows the seeding so that the patch's settings are the last thing written to the freshly
    // prepared oscillators.
    setupVoices();
    clearRenderState();
    clearViolinPlayer();
    // Jumps to the current transpose, so that a cleared engine does not glide in from an old
    // offset.
    transposeOffset = transposeSemitones;

    for (auto& voice : voices)
    {
        for (auto& layer : voice.layers)
        {
            layer.filterL.clear();
            layer.filterR.clear();
            restartEnvelope(layer.ampEnv, voiceRate);
            restartEnvelope(layer.filterEnv, voiceRate);
            layer.noiseFilter.clear();
        }
        for (auto* f : { &voice.mainL, &voice.mainR, &voice.lowL, &voice.lowR })
            f->clear();
        restartEnvelope(voice.ampEnv, voiceRate);
        restartEnvelope(voice.filterEnv, voiceRate);
        voice.note = -1;
        // Current and target pitch start equal, which leaves no distance to glide.
        voice.currentPitch = voice.targetPitch = 48.0f;
        voice.bendOffset = voice.bendReference = 0.0f;
        voice.gliding = false;
        voice.noteAge = voice.gain = 0.0f;
        voice.subRateHz = 50.0f;
        for (auto& layer : voice.layers)
        {
            layer.age = layer.pitch = 0.0f;
            layer.keyGain = 1.0f;
        }
        voice.layersStarted = false;
        voice.layersNote = -1;
        voice.layersOnset = 0;
        voice.lastNote = -1;
        voice.lastNoteMs = 0.0;
    }

    for (auto& d : decimators)
        d.clear();
    for (auto& f : crossover)
        f.clear();
    for (auto& band : bodyBank)
        for (auto& f : band)
            f.clear();
    for (auto* f : { &duckSplitL, &duckSplitR, &airLowL, &airLowR, &pickLowL, &pickLowR, &pickHighL, &pickHighR,
                     &shelfLowL, &shelfLowR })
        f->clear();
    for (auto* f : { &airBandL, &airBandR, &chiffBand, &pickBandL, &pickBandR, &outputLowL, &outputLowR })
        f->clear();
    noiseLevel = noiseTarget = 0.0f;
    // The same seeds as the header's initial values, so the noise repeats exactly after a reset.
    breathRng = 0x68E31DA4u;
    airRng = 0x2545F491u;
    grainControlRng = 0x510E527Fu;
    formantVowel = -1.0f;
    formantRecompute = true;
    formantBank.clear();
    formantBank2.clear();
    grains.reset();
    grains.inputPeak = 0.0f;
    grains.inputNorm = 1.0f;
    // The peak falls with a time constant of 3 s, while the normalising gain follows within about
    // 50 ms.
    grains.peakPole = float(std::exp(-1.0 / (3.0 * hostRate)));
    grains.normCoef = smoothing(0.05, hostRate);
    grains.feedbackSample = grains.level = 0.0f;
    chordTimerMs = lastSixteenth = 0.0f;
    acceptedChord = pendingChord = 0;
    noteWasActive = false;
    beatPhase = 0.0;

    startLead = -1;
    startMs = 0.0f;
    glideStartMs = -1.0f;
    octaveTarget = -1;
    octaveMs = suspectMs = 0.0f;
    layerDynamics = 0.0f;
    glideRestart = octaveHoldArmed = false;
    octaveHoldFrame = octaveCandidate = heldNote = -1;
    octaveCandidateCount = octaveMissCount = 0;
    octaveHoldMs = 0.0f;
    clearBendFollower();
    bendRestart = false;
    bendFrame = -1;
    controlCountdown = 0;
}

void DavodoEngine::resetGlide() noexcept
{
    for (auto& voice : voices)
    {
        // Read before the offset is cleared below. Only a sounding voice that was bent and sits
        // further than glideThreshold from its target is set gliding; with a threshold of 0.5, a
        // voice at 51 heading for 52 glides.
        const bool bent = voice.bendOffset != 0.0f || std::isnan(voice.bendOffset);
        if (bent && voice.ampEnv.stage != DavodoEnvelope::idle
            && std::abs(voice.targetPitch - voice.currentPitch) > patch.glideThreshold)
            voice.gliding = true;
        voice.bendOffset = voice.bendReference = 0.0f;
    }
    clearBendFollower();
}

void DavodoEngine::stepLfos() noexcept
{
    // B goes first because both A's rate and A's depth use its value from this same tick.
    lfoBValue = lfoB.step(lfoB.rateHz);
    // The floor stops A instead of letting it run backwards: with lfoBToARate at 1.5 and B at -1,
    // the factor would be -0.5 and becomes 0.
    const float aRate = patch.lfoARateHz * std::max(0.0f, 1.0f + patch.lfoBToARate * lfoBValue);
    lfoAValue = lfoA.step(aRate) * (1.0f + patch.lfoBToADepth * lfoBValue);
}

} // namespace virn::dsp
