/*
 * Groups three oscillator slots, five layer slots and a flat run of scalar settings into one
 * record, with an initialiser on each scalar member. The layersOn field decides which group of
 * sound sources counts: the oscillators serve while it is 0. Everything except the name is held by
 * value, so a copied patch can be changed without touching the table it came from.
 */
#pragma once

#include "dsp/synth/DavodoLayerSettings.h"
#include "dsp/synth/DavodoOscSettings.h"

#include <cstdint>

namespace virn::dsp
{

// One DAVODO synth patch: every setting the engine reads while it plays. A plain record copied
// whole into the engine when it is selected; the member initialisers are the values most patches
// hold, so a patch lists only where it departs from them. Fields marked "not read" are kept for
// the record's layout and have no effect on the sound. Plain data, any thread.
struct DavodoPatch
{
    // Not owned: a copy of the patch copies only the pointer. The text has to outlive every copy
    // and the list built by davodoPatchNames, which string literals do.
    const char* name = "INIT";
    // Each slot starts with on set to false, so a patch that fills only osc[0] and osc[1] leaves
    // osc[2] off.
    DavodoOscSettings osc[3];
    float subLevel = 0.0f;
    float subSemitones = -12.0f;
    float subShape = 0.0f;
    float shelfDb = 0.0f;
    float shelfHz = 6000.0f;
    float outputLowpassHz = 12000.0f;
    float leadTranspose = 0.0f;
    float leadNoteLow = 55.0f;  // not read
    float leadNoteHigh = 81.0f; // not read
    int32_t chordVoices = 3;
    float chordTranspose = 0.0f;
    float chordVoiceLevel = 0.7f;
    float chordNoteLow = 57.0f;  // not read
    float chordNoteHigh = 76.0f; // not read
    float chordCutoffOctaves = 0.0f;
    float pitchSmoothMs = 30.0f;
    float glideThreshold = 0.5f;
    float noteChangeDelayMs = 160.0f;
    float glideMs = 8.0f;
    float noteStartDelayMs = 0.0f;
    float glideStartDelayMs = 0.0f;
    float retriggerWindowMs = 0.0f;
    float detuneReferenceHz = 0.0f;
    float cutoffHz = 800.0f;
    float keyTrack = 0.3f;
    float resonance = 0.3f;
    float drive = 1.5f;
    float filterEnvOctaves = 1.5f;
    float pulseCutoffOctaves = 0.0f;
    // In beats, so the time follows the tempo: 0.25 at 120 beats per minute is 125 ms.
    float pulseStepBeats = 0.25f;
    float pulseDecay = 0.25f;
    float pulseAttackMs = 8.0f;
    float lfoCutoffOctaves = 0.2f;
    float ampAttackMs = 150.0f;
    float ampDecayMs = 500.0f;
    float ampSustain = 0.95f;
    float ampReleaseMs = 700.0f;
    float filterAttackMs = 2.0f;
    float filterDecayMs = 220.0f;
    float filterSustain = 0.0f;
    float filterReleaseMs = 300.0f;
    float crossoverHz = 0.0f;
    float lowBandOctaves = 0.5f;
    float vibratoDepth = 0.0f;
    float vibratoRateHz = 5.5f;
    float vibratoWander = 0.35f;
    float vibratoDelayMs = 250.0f;
    float vibratoFadeMs = 500.0f;
    float bodyMix = 0.0f;
    float airNoise = 0.0f;
    float startSpreadMs = 0.0f;
    float randomPitchCents = 0.0f;
    float scoopCents = 0.0f;
    float formantOn = 0.0f;
    float vowel = 2.0f;
    float vowelEnvDepth = 0.0f;
    float vowelLfo = 0.0f;
    float formantWidth = 1.0f;
    float upperFormantDb = 0.0f;
    float formantLowGain = 0.0f;
    float breathNoise = 0.0f;
    float grainAmount = 0.0f;
    float grainDry = 1.0f;
    float grainGuitarSend = 1.0f;
    float grainSynthSend = 0.0f;
    float grainFeedback = 0.0f;
    float grainLengthMs = 120.0f;
    float grainMinLengthMs = 15.0f;
    float grainLengthJitter = 0.5f;
    float grainDensity = 20.0f;
    float grainSpawnJitter = 0.5f;
    float grainPositionSpreadMs = 150.0f;
    float grainScanSpeed = 1.0f;
    float grainScanLfo = 0.0f;
    float grainDensityLfo = 0.0f;
    float grainReverseChance = 0.3f;
    float grainStereoSpread = 1.0f;
    float grainDetuneCents = 0.0f;
    // The six weights need not add up to 1; the granular patch's come to 3.9 (1 + 1 + 0.7 + 0.3 +
    // 0.6 + 0.3).
    float grainWeightUnison = 1.0f;
    float grainWeightOctaveUp = 0.0f;
    float grainWeightTwoOctavesUp = 0.0f;
    float grainWeightOctaveDown = 0.0f;
    float grainWeightFifth = 0.0f;
    float grainWeightTwelfth = 0.0f;
    float grainNoteLow = 40.0f;
    float grainNoteHigh = 100.0f;
    float grainTempoChance = 0.0f;
    float grainsPerOnset = 0.0f;
    float grainReleaseMs = 1500.0f;
    float grainHoldMs = 300.0f;
    float grainForgetMs = 120.0f;
    float grainLowCutHz = 60.0f;
    // Filling layer[] does not set this. A layered patch has to set it to 1 itself, or the patch
    // still counts as an oscillator patch.
    int32_t layersOn = 0;
    // The size 5 is repeated as a plain number in setLayers and in the scoop loop of spaceVoice,
    // so a change here has to be made there too.
    DavodoLayerSettings layer[5];
    float formantMix = 1.0f;
    float bus2BodyMix = 0.0f;
    float reserved1 = 0.0f;   // not read
    float reserved2 = 127.0f; // not read
    float chordLayerDelayMs = 0.0f;
    int32_t formantMode = 0;
    float formantDetune = 0.025f;
    float formantLfoOctaves = 0.0f;
    float formantShiftA = 1.0f;
    float formantShiftB = 0.0f;
    float reverbMix = 0.0f;
    float reverbDecayS = 6.0f;
    float reverbLowCutHz = 150.0f;
    float reverbDampingHz = 2500.0f;
    float reserved3 = 0.0f; // not read
    float flutterDepth = 0.0f;
    float rumbleLevel = 0.0f;
    float highPassHz = 0.0f;
    float chordRangeSemitones = 14.0f;
    // Shapes use the DavodoLfo codes: 5 reaches the default branch, the smooth random walk, and
    // lfoBShape 0 is a sine. At 0.1 Hz the walk draws a new target every 10 s.
    int32_t lfoAShape = 5;
    float lfoARateHz = 0.1f;
    int32_t lfoBShape = 0;
    float lfoBRateHz = 0.05f;
    float lfoBToARate = 0.4f;
    float lfoBToADepth = 0.3f;
    float lfoAPitchCents = 0.0f;
    float lfoBPitchCents = 0.0f;
    float lfoALevel = 0.0f;
    float pulse2StepBeats = 0.5f;
    float pulse2DuckLow = 0.0f;
    float pulse2DuckHigh = 0.0f;
    float duckSplitHz = 250.0f;
    float pulse2Decay = 0.11f;
    float chiffLevel = 0.0f;
    float chiffSemitones = 0.0f;
    float chiffSweepOctaves = 3.0f;
    float chiffDecayMs = 90.0f;
    float chiffDropSemitones = 12.0f;
    float pickNoiseLevel = 0.0f;
    float pickNoiseHz = 5200.0f;
    float pickNoiseDecayMs = 70.0f;
    float outputDrive = 1.3f;
    float outputDriveMix = 0.2f;
    float dynamicsAmount = 0.8f;
    float stereoWidth = 1.0f;
    // Not neutral: a patch that leaves this alone asks for +8 dB, about 2.5 times the amplitude.
    // Unity gain has to be written as 0.
    float outputGainDb = 8.0f;
    float reserved4 = 0.25f; // not read
    float reserved5 = 0.2f;  // not read
    float reserved6 = 0.4f;  // not read
    float reserved7 = 0.0f;  // not read
};

} // namespace virn::dsp
