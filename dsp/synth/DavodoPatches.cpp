/*
 * Builds the fixed table of fourteen synth patches on first use and hands out a const reference to
 * it. Each builder starts from a default DavodoPatch, overwrites the fields that differ and
 * returns the record by value. Oscillator patches fill their slots through osc(); layered patches
 * pass rows to setLayers and then set layersOn to 1. A patch's place in the table is its index,
 * which the name list and the loudness trims share, so reordering, inserting or removing a builder
 * means changing the trims as well.
 */
#include "dsp/synth/DavodoPatches.h"

#include <initializer_list>

namespace virn::dsp
{

namespace
{
// Unscoped on purpose of use: the enumerators convert to int without a cast, both as osc()
// arguments and inside LayerRow braces. The numbers have to match the codes listed at
// DavodoOscSettings::waveform.
enum Wave
{
    saw = 0,
    pulse = 1,
    // Any code from 2 up means wavetable, so the one value is enough here; the place within the
    // table comes separately from tablePosition, 0 to 8.
    table = 2
};

// The argument order is not the field order of DavodoOscSettings: semitones and level come before
// drift and width. The arguments after unison are all floats, so two swapped values still compile.
// For example, osc(saw, 7, 16, 0, 1, 3.5f, 0.95f) means 7 copies, 16 cents detune, no
// transposition, level 1, 3.5 cents drift and width 0.95.
DavodoOscSettings osc(int waveform, int unison, float detune, float semitones, float level, float drift, float width,
                      float pulseWidth = 0.5f, float tablePosition = 0.0f)
{
    DavodoOscSettings o;
    // Slots are off by default, so without this the values below would describe an oscillator that
    // stays off.
    o.on = true;
    o.waveform = waveform;
    o.unison = unison;
    o.detune = detune;
    o.semitones = semitones;
    o.level = level;
    o.drift = drift;
    o.width = width;
    o.pulseWidth = pulseWidth;
    o.tablePosition = tablePosition;
    return o;
}

// One line of a layer table, filled by position from braces, so the member order is the column
// order of every setLayers call. A new member in the middle shifts all later columns; one added at
// the end is zero in rows that omit it.
struct LayerRow
{
    int waveform;
    float tablePosition;
    int unison;
    float semitones, level, pan, cutoffHz, keyLow, keyHigh, attackMs, releaseMs, harmonyLevel;
    int bus;
};

// Settings without a column, such as pluckAccent, noiseLevel and scoopCents, keep the defaults of
// DavodoLayerSettings; builders write them into p.layer afterwards.
DavodoLayerSettings layer(const LayerRow& r)
{
    DavodoLayerSettings l;
    l.on = true;
    l.waveform = r.waveform;
    l.tablePosition = r.tablePosition;
    l.unison = r.unison;
    l.semitones = r.semitones;
    l.level = r.level;
    l.pan = r.pan;
    l.cutoffHz = r.cutoffHz;
    l.keyLow = r.keyLow;
    l.keyHigh = r.keyHigh;
    l.ampAttackMs = r.attackMs;
    l.ampReleaseMs = r.releaseMs;
    l.harmonyLevel = r.harmonyLevel;
    l.bus = r.bus;
    return l;
}

// Fills slots from 0 in row order and replaces each slot whole, so per-layer extras have to be
// written after this call or they are lost. Slots past the last row keep their defaults. It leaves
// layersOn alone; the caller sets that.
void setLayers(DavodoPatch& p, std::initializer_list<LayerRow> rows)
{
    // Advances only when a row is stored, so it stops at 5 and a sixth row is dropped without any
    // error instead of writing past the array.
    int i = 0;
    for (const auto& r : rows)
        if (i < 5)
            p.layer[i++] = layer(r);
}

DavodoPatch dovudoLead()
{
    DavodoPatch p;
    // This text, not the function's name, is what davodoPatchNames lists.
    p.name = "5-17 ENGINE TEST";
    p.osc[0] = osc(saw, 7, 16, 0, 1, 3.5f, 0.95f);
    // 12 semitones up doubles the frequency (2^(12/12) = 2), so this oscillator sits an octave
    // over osc[0] at half its level.
    p.osc[1] = osc(saw, 5, 9, 12, 0.5f, 2.5f, 0.7f);
    // The 0.5f is the default pulse width, spelled out only because the table position, 2, comes
    // after it.
    p.osc[2] = osc(table, 3, 6, 0, 0.55f, 2, 0.4f, 0.5f, 2);
    p.subLevel = 0.6f;
    p.shelfDb = 3;
    p.shelfHz = 9000;
    p.outputLowpassHz = 13000;
    p.leadTranspose = -12;
    p.chordVoices = 2;
    p.chordVoiceLevel = 0.32f;
    p.chordCutoffOctaves = -0.5f;
    p.pitchSmoothMs = 20;
    p.glideThreshold = 2.5f;
    p.glideMs = 4;
    p.detuneReferenceHz = 330;
    // With filterEnvOctaves at 1.6, a full envelope alone lifts this to about 12.7 kHz (4200 *
    // 2^1.6), just under the 13 kHz output lowpass.
    p.cutoffHz = 4200;
    p.resonance = 0.42f;
    p.drive = 2.8f;
    p.filterEnvOctaves = 1.6f;
    // No other builder moves the pulse cutoff, the second pulse's ducking, the chiff or the pick
    // noise away from their zero defaults.
    p.pulseCutoffOctaves = 1.6f;
    p.pulseDecay = 0.24f;
    p.lfoCutoffOctaves = 0.3f;
    p.ampAttackMs = 12;
    p.ampDecayMs = 400;
    p.ampSustain = 0.9f;
    p.ampReleaseMs = 600;
    p.filterAttackMs = 1.5f;
    p.filterDecayMs = 170;
    p.filterReleaseMs = 250;
    p.crossoverHz = 600;
    p.lowBandOctaves = 0.6f;
    p.chordRangeSemitones = 0;
    // One cycle takes about 5.6 s, and about 16.4 s for the second LFO at 0.061 Hz.
    p.lfoARateHz = 0.18f;
    p.lfoBRateHz = 0.061f;
    p.lfoBToARate = 0.6f;
    p.lfoBToADepth = 0.5f;
    p.pulse2DuckHigh = 0.5f;
    p.duckSplitHz = 500;
    p.pulse2Decay = 0.12f;
    p.chiffLevel = 0.32f;
    p.chiffDecayMs = 85;
    p.pickNoiseLevel = 0.22f;
    p.pickNoiseHz = 4200;
    p.pickNoiseDecayMs = 65;
    p.outputDrive = 2.2f;
    p.outputDriveMix = 0.55f;
    p.dynamicsAmount = 0.35f;
    p.outputGainDb = 0;
    return p;
}

DavodoPatch strings()
{
    DavodoPatch p;
    p.name = "STRINGS ENGINE TEST";
    p.osc[0] = osc(saw, 7, 14, 0, 1, 4, 0.9f);
    p.osc[1] = osc(saw, 7, 11, -12, 0.5f, 4, 0.7f);
    // The only argument list here with a pulse width other than 0.5: 0.38 makes the wave
    // asymmetric. The table position is left at its default, as a pulse has no use for it.
    p.osc[2] = osc(pulse, 5, 18, 0, 0.32f, 5, 1, 0.38f);
    p.chordVoiceLevel = 0.72f;
    p.chordCutoffOctaves = -0.2f;
    p.cutoffHz = 700;
    p.keyTrack = 0.65f;
    p.resonance = 0.12f;
    p.drive = 1.1f;
    p.filterEnvOctaves = 1.1f;
    p.lfoCutoffOctaves = 0.06f;
    p.ampAttackMs = 320;
    p.ampDecayMs = 600;
    p.ampSustain = 0.92f;
    p.ampReleaseMs = 950;
    // Longer than the 320 ms amplitude attack, so the filter is still opening after the level has
    // reached its peak.
    p.filterAttackMs = 420;
    p.filterDecayMs = 900;
    p.filterSustain = 0.55f;
    p.filterReleaseMs = 900;
    p.vibratoDepth = 11;
    p.vibratoRateHz = 5.3f;
    p.vibratoWander = 0.4f;
    p.vibratoDelayMs = 220;
    p.vibratoFadeMs = 650;
    p.bodyMix = 0.55f;
    p.airNoise = 0.0045f;
    p.lfoARateHz = 0.11f;
    p.lfoALevel = 0.05f;
    p.outputDriveMix = 0.15f;
    p.outputGainDb = 0;
    return p;
}

DavodoPatch choir()
{
    DavodoPatch p;
    p.name = "CHOIR ENGINE TEST";
    p.osc[0] = osc(saw, 7, 9, 0, 1, 4, 0.9f);
    p.osc[1] = osc(saw, 5, 8, -12, 0.42f, 4, 0.6f);
    p.osc[2] = osc(saw, 5, 13, 0, 0.5f, 5, 1);
    p.outputLowpassHz = 11000;
    p.chordVoiceLevel = 0.72f;
    p.chordCutoffOctaves = -0.2f;
    p.pitchSmoothMs = 40;
    p.glideMs = 10;
    p.cutoffHz = 1400;
    p.keyTrack = 0.6f;
    p.resonance = 0.05f;
    p.drive = 1.05f;
    p.filterEnvOctaves = 0.8f;
    p.lfoCutoffOctaves = 0.05f;
    p.ampAttackMs = 380;
    p.ampDecayMs = 700;
    p.ampSustain = 0.92f;
    p.ampReleaseMs = 1100;
    p.filterAttackMs = 500;
    p.filterDecayMs = 1000;
    p.filterSustain = 0.6f;
    p.filterReleaseMs = 1000;
    p.vibratoDepth = 15;
    p.vibratoRateHz = 5.1f;
    p.vibratoWander = 0.45f;
    p.vibratoDelayMs = 260;
    p.vibratoFadeMs = 700;
    p.airNoise = 0.006f;
    p.startSpreadMs = 110;
    p.randomPitchCents = 3;
    p.scoopCents = 12;
    // A float used as a switch. No other builder sets it, although several layered patches do set
    // vowel and formant values.
    p.formantOn = 1;
    // The starting vowel is not written here, so it stays at the record's default of 2.
    p.vowelEnvDepth = 1.2f;
    p.vowelLfo = 0.35f;
    p.formantWidth = 1.5f;
    p.upperFormantDb = 18;
    p.formantLowGain = 0.2f;
    p.breathNoise = 0.005f;
    p.lfoARateHz = 0.09f;
    p.lfoBRateHz = 0.04f;
    p.lfoALevel = 0.06f;
    p.outputDrive = 1.2f;
    p.outputDriveMix = 0.1f;
    p.outputGainDb = 2;
    return p;
}

// "GRANULAR ENGINE TEST" and "PULSAR LEAD" share their two oscillators.
void pulsarOscillators(DavodoPatch& p)
{
    // Only slots 0 and 1 are written, so osc[2] stays off. An edit here changes both patches,
    // whose own builders set everything else.
    p.osc[0] = osc(pulse, 5, 12, 0, 1, 4, 0.9f, 0.3f);
    p.osc[1] = osc(saw, 5, 12, -12, 0.4f, 4, 0.8f);
}

DavodoPatch granular()
{
    DavodoPatch p;
    p.name = "GRANULAR ENGINE TEST";
    pulsarOscillators(p);
    p.chordCutoffOctaves = -0.2f;
    p.noteStartDelayMs = 60;
    p.cutoffHz = 900;
    p.keyTrack = 0.6f;
    p.resonance = 0.2f;
    p.drive = 1.2f;
    p.filterEnvOctaves = 1;
    p.lfoCutoffOctaves = 0.3f;
    p.ampAttackMs = 250;
    p.ampDecayMs = 800;
    p.ampSustain = 0.85f;
    p.ampReleaseMs = 1400;
    p.filterAttackMs = 300;
    p.filterDecayMs = 1000;
    p.filterSustain = 0.5f;
    p.filterReleaseMs = 1200;
    p.vibratoDepth = 6;
    p.vibratoRateHz = 4.7f;
    p.vibratoWander = 0.5f;
    p.vibratoDelayMs = 300;
    p.vibratoFadeMs = 800;
    // This amount is not confined to 0..1. It is one of two non-zero grain amounts in the table;
    // the other is 0.35 in spaceVoice.
    p.grainAmount = 3;
    p.grainDry = 0.25f;
    p.grainSynthSend = 0.3f;
    p.grainFeedback = 0.5f;
    p.grainLengthMs = 260;
    p.grainMinLengthMs = 120;
    p.grainLengthJitter = 0.6f;
    p.grainDensity = 40;
    p.grainSpawnJitter = 0.8f;
    p.grainPositionSpreadMs = 400;
    p.grainScanSpeed = 0.35f;
    p.grainScanLfo = 1.2f;
    p.grainDensityLfo = 0.6f;
    p.grainReverseChance = 0.5f;
    p.grainDetuneCents = 3;
    // These add to the default unison weight of 1, which is left in place, so octave-up grains
    // weigh the same as unpitched ones.
    p.grainWeightOctaveUp = 1;
    p.grainWeightTwoOctavesUp = 0.7f;
    p.grainWeightOctaveDown = 0.3f;
    p.grainWeightFifth = 0.6f;
    p.grainWeightTwelfth = 0.3f;
    p.grainNoteHigh = 96;
    p.grainTempoChance = 0.5f;
    p.grainsPerOnset = 10;
    p.grainReleaseMs = 1800;
    p.grainLowCutHz = 300;
    p.lfoARateHz = 0.23f;
    p.lfoBRateHz = 0.06f;
    p.lfoBToARate = 0.6f;
    p.lfoBToADepth = 0.4f;
    p.outputDrive = 1.4f;
    p.dynamicsAmount = 0.6f;
    p.outputGainDb = -3;
    return p;
}

DavodoPatch orchestraSwell()
{
    DavodoPatch p;
    p.name = "ORCHESTRA SWELL";
    // Reading the first row by column: saw, table position 0, 7 copies, 0 semitones, level 0.4,
    // centre pan, 1100 Hz cutoff, keys 0 to 127, 420 ms attack, 1000 ms release, harmony level 1,
    // bus 2.
    setLayers(p, {
                     { saw, 0, 7, 0, 0.4f, 0, 1100, 0, 127, 420, 1000, 1, 2 },
                     { saw, 0, 6, -12, 0.24f, -0.3f, 420, 0, 127, 650, 1100, 1, 0 },
                     { saw, 0, 7, -24, 0.18f, 0.25f, 320, 0, 127, 1000, 1200, 0.45f, 0 },
                     { saw, 0, 7, 12, 0.112f, 0, 1100, 0, 127, 800, 1000, 0.6f, 2 },
                 });
    p.noteStartDelayMs = 60;
    p.ampReleaseMs = 1500;
    p.airNoise = 0.003f;
    p.layersOn = 1;
    p.bus2BodyMix = 0.45f;
    p.lfoBRateHz = 0.045f;
    p.outputDrive = 1.2f;
    p.outputDriveMix = 0.1f;
    return p;
}

DavodoPatch brassSection()
{
    DavodoPatch p;
    p.name = "BRASS SECTION";
    // The lower rows cover limited key spans: 45 falls in the third row's 38 to 49, 60 in the
    // second's 51 to 69, and 50 in neither. The first row spans the full range.
    setLayers(p, {
                     { saw, 0, 6, 0, 0.4f, -0.35f, 420, 0, 127, 70, 500, 1, 0 },
                     { saw, 0, 7, -12, 0.32f, 0.35f, 300, 51, 69, 70, 500, 1, 0 },
                     { saw, 0, 7, -24, 0.14f, 0.1f, 250, 38, 49, 70, 500, 0, 0 },
                 });
    // Each new pluck of the same note restarts the layers' filter envelopes.
    for (int l = 0; l < 3; ++l)
        p.layer[l].pluckAccent = 0.8f;
    p.noteStartDelayMs = 60;
    p.ampAttackMs = 60;
    p.airNoise = 0.0025f;
    p.layersOn = 1;
    p.lfoBRateHz = 0.045f;
    p.outputDrive = 1.5f;
    return p;
}

DavodoPatch woodwinds()
{
    DavodoPatch p;
    p.name = "WOODWINDS";
    setLayers(p, {
                     { table, 6, 3, 12, 0.28f, -0.2f, 2600, 0, 127, 110, 380, 0.55f, 0 },
                     { table, 7, 3, 0, 0.3f, 0.2f, 1700, 0, 127, 90, 380, 1, 1 },
                     { table, 8, 2, 0, 0.14f, 0, 2000, 0, 127, 90, 380, 0.8f, 1 },
                 });
    // Written after setLayers, which would otherwise overwrite the noise along with the rest of
    // the slot.
    p.layer[0].noiseLevel = 0.09f;
    p.layer[1].noiseLevel = 0.03f;
    p.layer[2].noiseLevel = 0.03f;
    p.noteStartDelayMs = 60;
    p.ampReleaseMs = 600;
    p.airNoise = 0.007f;
    p.vowel = 1;
    p.vowelEnvDepth = 0.3f;
    p.vowelLfo = 0.2f;
    p.formantWidth = 1.8f;
    p.upperFormantDb = 12;
    p.formantLowGain = 0.5f;
    p.layersOn = 1;
    p.formantMix = 0.55f;
    p.lfoBRateHz = 0.045f;
    p.outputDrive = 1.1f;
    p.outputDriveMix = 0.05f;
    p.outputGainDb = 10;
    return p;
}

DavodoPatch cinematic()
{
    DavodoPatch p;
    p.name = "CINEMATIC";
    // Uses all five slots, so another row would be dropped by setLayers.
    setLayers(p, {
                     { saw, 0, 7, 0, 0.36f, 0, 1100, 0, 127, 420, 1000, 1, 2 },
                     { saw, 0, 7, 12, 0.152f, 0, 1100, 0, 127, 650, 1000, 0.6f, 2 },
                     { saw, 0, 7, -12, 0.3f, 0, 420, 51, 69, 300, 1200, 1, 0 },
                     { saw, 0, 7, 0, 0.28f, 0, 1500, 0, 127, 500, 1300, 1, 1 },
                     { saw, 0, 7, -24, 0.2f, 0, 700, 38, 47, 600, 1000, 0, 2 },
                 });
    p.outputLowpassHz = 8500;
    p.noteStartDelayMs = 110;
    p.ampReleaseMs = 1600;
    p.airNoise = 0.003f;
    p.vowelEnvDepth = 1;
    p.vowelLfo = 0.3f;
    p.formantWidth = 1.5f;
    p.upperFormantDb = 18;
    p.formantLowGain = 0.2f;
    p.layersOn = 1;
    p.bus2BodyMix = 0.4f;
    p.chordLayerDelayMs = 150;
    p.lfoBRateHz = 0.045f;
    p.outputDriveMix = 0.12f;
    p.outputGainDb = 7;
    return p;
}

DavodoPatch pulsarLead()
{
    DavodoPatch p;
    p.name = "PULSAR LEAD";
    // Same sources as the granular patch; the difference in sound comes from the settings below
    // and from grainAmount staying at 0.
    pulsarOscillators(p);
    p.chordVoices = 0;
    p.chordTranspose = -12;
    p.chordVoiceLevel = 0.4f;
    p.chordCutoffOctaves = -0.5f;
    p.pitchSmoothMs = 20;
    p.glideMs = 3;
    p.noteStartDelayMs = 100;
    p.glideStartDelayMs = 40;
    p.retriggerWindowMs = 40;
    p.cutoffHz = 900;
    p.keyTrack = 0.6f;
    p.resonance = 0.2f;
    p.drive = 1.2f;
    p.filterEnvOctaves = 1;
    p.lfoCutoffOctaves = 0.15f;
    p.ampAttackMs = 250;
    p.ampDecayMs = 800;
    p.ampSustain = 0.85f;
    p.filterAttackMs = 300;
    p.filterDecayMs = 1000;
    p.filterSustain = 0.5f;
    p.filterReleaseMs = 900;
    p.chordRangeSemitones = 0;
    p.lfoARateHz = 0.23f;
    p.lfoBRateHz = 0.06f;
    p.lfoBToARate = 0.6f;
    p.lfoBToADepth = 0.4f;
    p.outputDrive = 1.4f;
    p.dynamicsAmount = 0.6f;
    p.outputGainDb = -0.5f;
    return p;
}

DavodoPatch glassFifths()
{
    DavodoPatch p;
    p.name = "GLASS FIFTHS";
    // The three oscillators are tuned 12, 19 and 24 semitones up, frequency ratios of 2, about 3
    // and 4. The second is therefore a fifth above the first, and the third an octave above it.
    p.osc[0] = osc(table, 3, 10, 12, 1, 3, 0.9f, 0.5f, 6);
    p.osc[1] = osc(table, 3, 14, 19, 0.45f, 3, 0.9f, 0.5f, 6);
    p.osc[2] = osc(table, 3, 18, 24, 0.3f, 3, 1, 0.5f, 5);
    p.shelfDb = 2;
    p.shelfHz = 7000;
    p.chordVoices = 2;
    p.chordVoiceLevel = 0.5f;
    p.glideMs = 6;
    p.noteStartDelayMs = 100;
    p.glideStartDelayMs = 40;
    p.retriggerWindowMs = 40;
    p.cutoffHz = 2500;
    p.keyTrack = 0.4f;
    p.resonance = 0.05f;
    p.drive = 1.05f;
    p.filterEnvOctaves = 0.5f;
    p.lfoCutoffOctaves = 0.1f;
    p.ampAttackMs = 1200;
    p.ampDecayMs = 2000;
    p.ampSustain = 0.9f;
    p.ampReleaseMs = 2500;
    p.filterAttackMs = 1200;
    p.filterDecayMs = 2000;
    p.filterSustain = 0.7f;
    p.filterReleaseMs = 2500;
    p.lfoARateHz = 0.15f;
    p.lfoBToARate = 0.5f;
    p.lfoBToADepth = 0.4f;
    // Both drive values are written because the defaults, 1.3 with a mix of 0.2, are not neutral.
    p.outputDrive = 1;
    p.outputDriveMix = 0;
    p.dynamicsAmount = 0.4f;
    p.outputGainDb = -1.25f;
    return p;
}

DavodoPatch tideSwell()
{
    DavodoPatch p;
    p.name = "TIDE SWELL";
    p.osc[0] = osc(saw, 7, 14, 0, 1, 4, 0.95f);
    p.osc[1] = osc(saw, 5, 10, 12, 0.35f, 3, 0.8f);
    p.shelfDb = 3;
    p.chordCutoffOctaves = -0.2f;
    p.glideMs = 6;
    p.noteStartDelayMs = 100;
    p.glideStartDelayMs = 40;
    p.retriggerWindowMs = 40;
    p.cutoffHz = 350;
    p.keyTrack = 0.5f;
    p.resonance = 0.25f;
    p.drive = 1.4f;
    // A full envelope alone raises the 350 Hz cutoff to about 3.2 kHz (350 * 2^3.2). Its 1700 ms
    // attack outlasts the 1500 ms amplitude attack, so brightness peaks after level.
    p.filterEnvOctaves = 3.2f;
    p.lfoCutoffOctaves = 0.1f;
    p.ampAttackMs = 1500;
    p.ampSustain = 0.8f;
    p.filterAttackMs = 1700;
    p.filterDecayMs = 500;
    p.filterSustain = 0.2f;
    p.filterReleaseMs = 700;
    p.lfoARateHz = 0.15f;
    p.lfoBToARate = 0.5f;
    p.lfoBToADepth = 0.4f;
    p.outputDriveMix = 0.15f;
    p.dynamicsAmount = 0.3f;
    p.outputGainDb = 1.5f;
    return p;
}

DavodoPatch spaceVoice()
{
    DavodoPatch p;
    p.name = "SPACE VOICE";
    setLayers(p, {
                     { table, 4, 7, 0, 0.4f, -0.7f, 2600, 0, 127, 380, 650, 1, 1 },
                     { table, 4.2f, 7, 0, 0.36f, 0.7f, 2600, 0, 127, 450, 650, 1, 1 },
                     { table, 3.8f, 7, 0, 0.3f, 0, 2600, 0, 127, 500, 650, 0.85f, 1 },
                     { table, 4, 7, -12, 0.2f, 0.1f, 1300, 45, 127, 450, 650, 0.5f, 2 },
                     { saw, 0, 7, -12, 0.088f, 0, 700, 36, 127, 380, 650, 0, 2 },
                 });
    // Large pitch scoops at note-on, up to 140 cents on the upper layers.
    const float scoops[5] = { 140, 120, 100, 60, 40 };
    // Runs over every slot because the table above has five rows; scoops has to keep one entry for
    // each.
    for (int l = 0; l < 5; ++l)
        p.layer[l].scoopCents = scoops[l];
    p.outputLowpassHz = 8000;
    p.noteStartDelayMs = 40;
    p.ampAttackMs = 200;
    p.ampReleaseMs = 900;
    p.vowelLfo = 1.9f;
    p.formantWidth = 1.3f;
    p.upperFormantDb = 16;
    p.formantLowGain = 0.35f;
    p.grainAmount = 0.35f;
    // Reverses the default routing, which sends the guitar at 1 and the synth at 0, so the grains
    // are fed from the synth.
    p.grainGuitarSend = 0;
    p.grainSynthSend = 1;
    p.grainFeedback = 0.3f;
    p.grainLengthMs = 180;
    p.grainMinLengthMs = 80;
    p.grainDensity = 12;
    p.grainSpawnJitter = 0.9f;
    p.grainPositionSpreadMs = 500;
    p.grainScanSpeed = 0.5f;
    p.grainScanLfo = 0.5f;
    p.grainReverseChance = 0.6f;
    p.grainDetuneCents = 6;
    p.grainWeightUnison = 0.3f;
    p.grainWeightOctaveUp = 1;
    p.grainReleaseMs = 2500;
    p.grainLowCutHz = 900;
    p.layersOn = 1;
    p.chordLayerDelayMs = 100;
    p.formantMode = 1;
    p.formantDetune = 0.06f;
    p.formantLfoOctaves = 0.35f;
    p.lfoARateHz = 0.11f;
    p.lfoBRateHz = 0.06f;
    p.lfoBToARate = 0.3f;
    p.lfoBToADepth = 0.2f;
    p.outputDrive = 1;
    p.outputDriveMix = 0;
    return p;
}

DavodoPatch voiceOfGod()
{
    DavodoPatch p;
    p.name = "VOICE OF GOD";
    // The key spans overlap: 45 lies within the first three rows, while 55 lies within the first
    // two. The last row covers every key.
    setLayers(p, {
                     { table, 4, 5, -12, 0.4f, -0.25f, 3500, 40, 60, 120, 220, 1, 1 },
                     { table, 3.8f, 5, -12, 0.36f, 0.25f, 3500, 40, 60, 120, 220, 1, 2 },
                     { table, 4, 3, -24, 0.32f, 0, 1400, 28, 48, 120, 220, 0, 2 },
                     { table, 4, 5, 0, 0.18f, 0, 3500, 0, 127, 120, 220, 0.5f, 1 },
                 });
    p.outputLowpassHz = 9000;
    p.ampAttackMs = 80;
    p.ampReleaseMs = 250;
    p.vowel = 0.6f;
    // The only negative depth in the table, so the envelope moves the vowel the opposite way from
    // the other patches.
    p.vowelEnvDepth = -1.4f;
    p.vowelLfo = 0.15f;
    p.upperFormantDb = 16;
    p.formantLowGain = 0.9f;
    p.layersOn = 1;
    p.chordLayerDelayMs = 60;
    p.formantMode = 2;
    p.formantDetune = 0.04f;
    p.formantShiftA = 0.8f;
    p.formantShiftB = 0.95f;
    p.flutterDepth = 0.4f;
    p.highPassHz = 29;
    p.lfoARateHz = 0.06f;
    p.outputDrive = 2.6f;
    p.outputDriveMix = 0.45f;
    return p;
}

// Plays the violin bank; no oscillator and no layer is on.
DavodoPatch soloViolin()
{
    DavodoPatch p;
    p.name = "SOLO VIOLIN";
    p.shelfDb = 1.5f;
    p.shelfHz = 7000;
    p.outputLowpassHz = 14000;
    p.chordVoices = 0;
    p.chordTranspose = -12;
    p.chordVoiceLevel = 0.4f;
    p.chordCutoffOctaves = -0.5f;
    p.pitchSmoothMs = 40;
    p.glideThreshold = 2.5f;
    p.glideMs = 10;
    p.cutoffHz = 8000;
    // With key tracking, envelope depth and LFO depth at zero, none of the three moves the 8 kHz
    // cutoff. All need writing, since their defaults are non-zero.
    p.keyTrack = 0;
    p.resonance = 0;
    p.drive = 1;
    p.filterEnvOctaves = 0;
    p.lfoCutoffOctaves = 0;
    p.ampAttackMs = 5;
    p.ampDecayMs = 200;
    p.ampSustain = 1;
    p.ampReleaseMs = 250;
    p.filterAttackMs = 5;
    p.filterDecayMs = 200;
    p.filterSustain = 1;
    p.filterReleaseMs = 250;
    p.chordRangeSemitones = 0;
    p.lfoARateHz = 0.2f;
    p.lfoBRateHz = 0.07f;
    p.lfoBToARate = 0.5f;
    p.lfoBToADepth = 0.4f;
    p.outputDrive = 1;
    p.outputDriveMix = 0;
    p.dynamicsAmount = 1;
    p.stereoWidth = 0.15f;
    p.outputGainDb = 3;
    return p;
}
} // namespace

// The reference stays valid until static objects are destroyed at program exit, and the table
// never changes after it is built. The first call runs all the builders and allocates the vector,
// so it costs far more than later ones.
const std::vector<DavodoPatch>& davodoPatches()
{
    // Inside this function the name hides the Wave enumerator of the same name. Position is the
    // index: soloViolin is 13 and takes the last trim, -11.76 dB, which as 10^(11.76/20) is a gain
    // of about 3.9.
    static const std::vector<DavodoPatch> table {
        dovudoLead(), strings(),    choir(),       granular(),  orchestraSwell(), brassSection(), woodwinds(),
        cinematic(),  pulsarLead(), glassFifths(), tideSwell(), spaceVoice(),     voiceOfGod(),   soloViolin(),
    };
    return table;
}

} // namespace virn::dsp
