/*
 * Turns the note tracker's readings into voice notes, pitches, cutoffs and gains once per control
 * tick of eight host samples, and renders the voices one sample at a time from those values.
 * controlTick picks the note, lets either the bend follower or leadAllocation act on it, steps the
 * LFOs and level followers, then updates voices and layers. leadAllocation decides when voices[0]
 * may change note and passes the remaining held notes to harmonyVoices; both start notes through
 * noteOn. The render methods advance the envelopes, so the tick sees the stages the last rendered
 * sample left behind.
 */
#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/DavodoRandom.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr float twoPi = 6.28318530718f;

bool idle(const DavodoVoice& v) noexcept { return v.ampEnv.stage == DavodoEnvelope::idle; }
bool releasing(const DavodoVoice& v) noexcept { return v.ampEnv.stage == DavodoEnvelope::release; }
// A releasing voice may still be heard but counts as having no note, so the next note restarts its
// envelopes.
bool sounding(const DavodoVoice& v) noexcept { return !idle(v) && !releasing(v); }
float hz(float midi) noexcept { return 440.0f * std::exp2((midi - 69.0f) / 12.0f); }

float subSample(DavodoVoice& v, const DavodoPatch& p) noexcept
{
    // The cap of 0.45 cycles per sample keeps the sine below half the voice rate.
    v.subPhase += std::min(float(v.subRateHz / v.rate), 0.45f);
    v.subPhase -= std::floor(v.subPhase);
    float s = std::sin(twoPi * v.subPhase);
    if (p.subShape > 0.0f)
    {
        const float x = std::clamp(3.0f * s, -3.0f, 3.0f);
        s = (1.0f - p.subShape) * s + p.subShape * x * (x * x + 27.0f) / (9.0f * x * x + 27.0f);
    }
    return p.subLevel * s;
}
} // namespace

// Gives a voice a new note. A sounding voice changes pitch legato, with its envelopes running on;
// a releasing one restarts the envelopes, and an idle one restarts the oscillators as well. The
// old stage is read first because starting the envelopes changes it.
void DavodoEngine::noteOn(DavodoVoice& voice, int note, bool keepGlide) noexcept
{
    const bool wasIdle = idle(voice), wasReleasing = releasing(voice);
    // A different note arriving within the retrigger window, while the attack still runs, replaces
    // the first one without a slide.
    const bool quickChange = patch.retriggerWindowMs > 0.0f && voice.ampEnv.stage == DavodoEnvelope::attack
                             && voice.noteAge * 1000.0f < patch.retriggerWindowMs && note != voice.note;
    const int jump = note - voice.note;
    // A leap of whole octaves within 300 ms of the last note change is played as a jump: 52 to 64
    // at 200 ms lands on 64 at once, while 52 to 59 may glide.
    const bool octaveJump =
        !wasIdle && !wasReleasing && voice.note >= 0 && jump != 0 && jump % 12 == 0 && voice.noteAge * 1000.0f < 300.0f;
    if (glideOn)
    {
        if (&voice == &voices[0])
            resetGlide();
        // The bend heard so far belongs to the old note, so the offset returns to zero and later
        // bends count from the value bend has now, after resetGlide has run for the lead.
        voice.bendOffset = 0.0f;
        voice.bendReference = bend;
    }
    if (!keepGlide || wasIdle || voice.note < 0)
        voice.currentPitch = float(note);
    if (note != voice.note || wasIdle || wasReleasing)
    {
        voice.noteAge = 0.0f;
        if (wasReleasing)
            voice.currentPitch = float(note);
    }
    // Harmony voices are always marked as gliding; where the pitch already sits on the note,
    // voiceUpdate clears the mark on its next pass. The jump cases below must come after this
    // line, since they override it.
    voice.gliding = voice.isHarmony || std::abs(float(note) - voice.currentPitch) > patch.glideThreshold;
    if (quickChange || octaveJump)
    {
        voice.currentPitch = float(note);
        voice.gliding = false;
    }
    voice.targetPitch = float(note);
    voice.note = note;
    if (wasIdle)
        for (auto& o : voice.osc)
            o.noteOn();
    if (wasIdle || wasReleasing)
    {
        voice.ampEnv.noteOn();
        voice.filterEnv.noteOn();
    }
}

// Decides whether the lead voice takes the tracker's note now, waits, or lets go. Each wait works
// by setting target back to the voice's own note, so the test near the end finds nothing to start.
// A note below 0 means there is none.
void DavodoEngine::leadAllocation(int note, bool activeNote, float dt) noexcept
{
    auto& lead = voices[0];
    if (!activeNote || note < 0)
    {
        // With sustain on, the lead outlives the tracker's note. The hold ends when the fast
        // envelope drops below a tenth of its 150 ms average, say under 0.005 with an average of
        // 0.05, after 100 ms of near silence, when the hold level has faded below 0.01, or once
        // the hold counter passes 60 s.
        if (sustainAmount > 0.0f && sounding(lead) && lead.note >= 0)
        {
            sustainHoldMs += dt;
            const float fastEnv = tracker.fastEnv;
            sustainEnvAverage += (fastEnv - sustainEnvAverage) * (1.0f - std::exp(-dt / 150.0f));
            sustainSilenceMs = fastEnv < 0.00025f ? sustainSilenceMs + dt : 0.0f;
            const bool ends = 0.1f * sustainEnvAverage > fastEnv || sustainSilenceMs >= 100.0f
                              || sustainHoldLevel < 0.01f || sustainHoldMs > 60000.0f;
            if (!ends)
                return;
            sustainHoldMs = 0.0f;
        }
        for (auto& v : voices)
        {
            v.ampEnv.noteOff();
            if (idle(v))
                continue;
        }
        glideStartMs = -1.0f;
        return;
    }

    int target = int(patch.leadTranspose + float(note));
    // Keeps the tracker's wish before the waits rewrite target; the pending change further down is
    // cancelled by this value.
    const int requested = target;
    const bool hadNote = sounding(lead) && lead.note >= 0;
    if (!hadNote)
        octaveTarget = -1;
    if (hadNote && target != lead.note)
    {
        // The interval as a pitch class from 0 to 11. The second modulo handles downward steps: 57
        // against 60 gives -3, then 9. Zero means the notes are octaves apart.
        const int m = ((target - lead.note) % 12 + 12) % 12;
        // Counts how long the same new note has been asked for without a switch to another; a
        // different target starts the count again.
        if (changeTarget == target)
            changeMs += dt;
        else
        {
            changeTarget = target;
            changeMs = dt;
        }
        int held[6];
        const int count = heldNotes(held);
        bool octaveOfVoiceHeld = false;
        for (int h = 0; h < count; ++h)
            octaveOfVoiceHeld = octaveOfVoiceHeld || (held[h] - lead.note) % 12 == 0;
        // While the voice's note or an octave of it is still held, a change to a note no higher
        // than the last lead waits for noteChangeDelayMs. A rising lead passes at once, and so
        // does any change while heldNote is set.
        if (count > 0 && octaveOfVoiceHeld && m != 0 && lastLead >= note)
        {
            if (changeMs < patch.noteChangeDelayMs && heldNote < 0)
                target = lead.note;
        }
        else if (m == 0)
        {
            // Octave leaps must persist for 60 ms, about 360 ticks at 48 kHz, so a brief octave
            // slip of the tracker is not played.
            if (octaveTarget == target)
                octaveMs += dt;
            else
            {
                octaveTarget = target;
                octaveMs = dt;
            }
            if (octaveMs < 60.0f && heldNote < 0)
                target = lead.note;
        }
        else
            octaveTarget = -1;
    }

    // While the octave hold is armed, a note change the tracker reports without a new attack
    // on that note is not played.
    if (hadNote && glideOn && octaveHoldArmed && heldNote < 0 && target != lead.note
        && note >= GuitarNoteTracker::firstNote && note < GuitarNoteTracker::firstNote + GuitarNoteTracker::notes
        && !tracker.reattacked[note - GuitarNoteTracker::firstNote])
        target = lead.note;

    // A locked glide takes its note changes from the bend follower, except a suspected octave
    // error of the follower that persists for 120 ms.
    bool suspectTaken = false;
    if (glideOn && bendLocked && hadNote && !bendReleasePending)
    {
        const int t2 = int(patch.leadTranspose + float(note));
        const int d = t2 - lead.note;
        const bool octaves = d != 0 && d % 12 == 0;
        const auto& t = tracker;
        // A lower octave is suspect unless the quick reading still confirms the voice: with the
        // voice on 52 and the tracker on 40, a valid transposed reading of 52.3 rules it out.
        const bool below = octaves && d < 0
                           && (!t.quickValid || std::abs(patch.leadTranspose + t.quickNote - float(lead.note)) >= 0.5f);
        // Above: the reading may be a subharmonic of the string, or it already sits on the
        // tracker's higher note itself, so that both hear the string an octave above the voice.
        const bool above = octaves && d > 0 && t.quickValid
                           && (!t.quickFundamental || std::abs(patch.leadTranspose + t.quickNote - float(t2)) < 0.5f);
        // The voice's own note stands by default. The 120 ms must be unbroken, since a single tick
        // without suspicion clears the timer.
        target = lead.note;
        if (heldNote < 0 && (below || above))
        {
            suspectMs += dt;
            if (suspectMs >= 120.0f)
            {
                suspectMs = 0.0f;
                target = t2;
                suspectTaken = true;
            }
        }
        else
            suspectMs = 0.0f;
    }
    // A pending change is forgotten once the tracker asks for the voice's own note again; the
    // note the waits hold back must not count, or a delayed change could never mature.
    if (requested == lead.note)
        changeTarget = -1;

    bool blocked = false;
    // Holds back the first note after silence until the tracker has stayed on it for
    // noteStartDelayMs; another note restarts the count. A voice that already has a note is not
    // delayed.
    if (patch.noteStartDelayMs > 0.0f)
    {
        if (startLead == note)
            startMs += dt;
        else
        {
            startLead = note;
            startMs = 0.0f;
        }
        blocked = startMs < patch.noteStartDelayMs && !hadNote && heldNote < 0;
    }
    // This delay begins once the one above has run out, so 10 ms and 20 ms add up to 30 ms.
    // glideStartMs is -1 while it is not counting; once it counts, a change of note no longer
    // restarts it.
    if (glideOn && patch.glideStartDelayMs > 0.0f)
    {
        if (hadNote || heldNote >= 0)
            glideStartMs = -1.0f;
        else if (blocked && glideStartMs < 0.0f)
            blocked = true;
        else
        {
            glideStartMs = glideStartMs < 0.0f ? 0.0f : glideStartMs + dt;
            blocked = glideStartMs < patch.glideStartDelayMs;
        }
    }
    if (!blocked && (target != lead.note || idle(lead) || releasing(lead)))
    {
        noteOn(lead, target, glideOn);
        lastLead = note;
        // After an accepted octave correction the follower is anchored on the new note with no
        // bend and stays locked. This has to follow noteOn, which calls resetGlide for the lead.
        if (suspectTaken && lead.note == target)
        {
            lastReading = bendBase = float(note);
            bendTarget = bend = 0.0f;
            msSinceReading = 0.0f;
            bendCount = jumpCount = 0;
            bendLocked = true;
            bendReleasePending = false;
        }
    }
    harmonyVoices(int(lead.targetPitch));
}

// Spreads the other held notes over voices 1 to k. It first collects usable notes, then keeps the
// voices that already play one of them, then gives the rest to the nearest free voices, and
// finally releases whatever has no note.
void DavodoEngine::harmonyVoices(int leadTarget) noexcept
{
    const int k = std::min(patch.chordVoices, voiceCount - 1);
    int held[6];
    const int count = heldNotes(held);
    int candidates[3];
    int found = 0;
    for (int h = 0; h < count && found < k; ++h)
    {
        const int n = held[h];
        if (n == effectiveNote)
            continue;
        // Drops a note when another held note lies a semitone away in any octave: 52 and 65 differ
        // by 13, which is 1 modulo 12, so neither becomes a harmony note.
        bool semitone = false;
        for (int o = 0; o < count; ++o)
        {
            const int d = ((held[o] - n) % 12 + 12) % 12;
            semitone = semitone || (o != h && (d == 1 || d == 11));
        }
        if (semitone)
            continue;
        if (patch.chordRangeSemitones > 0.0f && float(effectiveNote - n) > patch.chordRangeSemitones)
            continue;
        const int c = int(float(n) + patch.chordTranspose);
        bool taken = c == leadTarget;
        for (int j = 0; j < found; ++j)
            taken = taken || candidates[j] == c;
        if (!taken)
            candidates[found++] = c;
    }

    bool voiceHas[voiceCount] {};
    bool candidateDone[3] {};
    if (found > 0 && k >= 1)
    {
        // Matching existing voices before assigning new ones keeps a held chord steady; otherwise
        // voices could swap notes whenever the order of the held notes changes.
        for (int v = 1; v <= k; ++v)
            for (int j = 0; j < found; ++j)
                if (!candidateDone[j] && sounding(voices[v]) && candidates[j] == voices[v].note)
                {
                    candidateDone[j] = voiceHas[v] = true;
                    break;
                }
        for (int j = 0; j < found; ++j)
        {
            if (candidateDone[j])
                continue;
            int best = -1;
            float distance = 1e9f;
            for (int v = 1; v <= k; ++v)
            {
                const float d = std::abs(voices[v].currentPitch - float(candidates[j]));
                if (!voiceHas[v] && d < distance)
                {
                    best = v;
                    distance = d;
                }
            }
            if (best < 0)
                break;
            // A voice slides to its new note when it is at most seven semitones away; from further
            // off it starts directly on the note.
            noteOn(voices[best], candidates[j], distance <= 7.0f);
            voiceHas[best] = candidateDone[j] = true;
        }
    }
    for (int v = 1; v < voiceCount; ++v)
        if (!voiceHas[v])
            voices[v].ampEnv.noteOff();
}

// Moves one voice towards its target pitch and derives oscillator, sub and filter settings from
// the result. globalOffset is added after the smoothing, so tuning, transposition and LFO pitch
// act without glide lag.
void DavodoEngine::voiceUpdate(DavodoVoice& voice, float globalOffset) noexcept
{
    const auto& p = patch;
    const float goal = voice.targetPitch + voice.bendOffset;
    // The approach is exponential and would never quite arrive, so a glide counts as finished
    // within 0.03 semitones and the quicker coefficients take over.
    if (voice.gliding && std::abs(goal - voice.currentPitch) < 0.03f)
        voice.gliding = false;
    const float c = voice.gliding ? glideCoef : (bendEstablished ? fiveMsCoef : pitchSmoothCoef);
    voice.currentPitch += (goal - voice.currentPitch) * c;
    const float pitch = voice.currentPitch + globalOffset;
    const float f = hz(pitch);
    voice.noteAge += float(8.0 / hostRate);
    // Vibrato fades in after its delay: with 200 ms of delay and 400 ms of fade, a note 300 ms old
    // has a quarter of it. A fade of 0 is treated as 1 ms.
    const float vib =
        p.vibratoDepth > 0.0f
            ? std::clamp((voice.noteAge * 1000.0f - p.vibratoDelayMs) / std::max(p.vibratoFadeMs, 1.0f), 0.0f, 1.0f)
            : 0.0f;
    for (int k = 0; k < DavodoVoice::oscillatorCount; ++k)
    {
        if (!p.osc[k].on)
            continue;
        const float fk = f * std::exp2(p.osc[k].semitones / 12.0f);
        // Detuning shrinks in proportion below the reference frequency, down to 0.12: with a
        // reference of 440 Hz, an oscillator at 110 Hz gets a quarter of it.
        const float detuneScale = p.detuneReferenceHz > 0.0f ? std::clamp(fk / p.detuneReferenceHz, 0.12f, 1.0f) : 1.0f;
        voice.osc[k].updatePitch(fk, 16, detuneScale, vib);
    }
    voice.subRateHz = f * std::exp2(p.subSemitones / 12.0f);
    const float keyOctaves = p.keyTrack * (pitch - 36.0f) / 12.0f;
    const float fc = p.cutoffHz * voice.cutoffScale
                     * std::exp2(p.lfoCutoffOctaves * lfoAValue + p.pulseCutoffOctaves * pulseLevel * noteActivity
                                 + p.filterEnvOctaves * voice.filterEnv.level + keyOctaves);
    voice.mainL.set(fc, p.resonance, p.drive);
    voice.mainR.set(fc, p.resonance, p.drive);
    if (p.crossoverHz > 0.0f)
    {
        // The low band follows the LFO and the key but neither the filter envelope nor the pulse,
        // so its cutoff stays put while those sweep the main filter.
        const float low =
            p.cutoffHz * voice.cutoffScale * std::exp2(p.lfoCutoffOctaves * lfoAValue + keyOctaves + p.lowBandOctaves);
        voice.lowL.set(low, p.resonance, p.drive);
        voice.lowR.set(low, p.resonance, p.drive);
    }
    // The amplitude envelope is left out here because the render methods multiply it in for each
    // sample.
    voice.gain = (1.0f + p.lfoALevel * lfoAValue) * voice.level * dynamicLevel;
}

// Starts, retriggers and releases one voice's layers, then sets their pitch, cutoff and key fade.
// Layers have their own envelopes and may ring on after the voice has gone idle, so this runs for
// idle voices too.
void DavodoEngine::layerUpdate(DavodoVoice& voice, int index, float globalOffset, float dt) noexcept
{
    const auto& p = patch;
    if (voice.note == voice.lastNote)
        voice.lastNoteMs += dt;
    else
    {
        voice.lastNote = voice.note;
        voice.lastNoteMs = 0.0;
    }
    // Time on the current note; a note change sets it back to zero. Harmony voices must pass it
    // before their layers start or follow, whereas the lead ignores it.
    const bool delayPassed = p.chordLayerDelayMs <= voice.lastNoteMs;
    if (idle(voice) || releasing(voice))
    {
        for (auto& layer : voice.layers)
        {
            layer.ampEnv.noteOff();
            layer.filterEnv.noteOff();
        }
        voice.layersStarted = false;
    }
    else if (index == 0 || delayPassed)
    {
        if (!voice.layersStarted)
        {
            for (int l = 0; l < DavodoVoice::layerCount; ++l)
            {
                if (!p.layer[l].on)
                    continue;
                auto& layer = voice.layers[l];
                // A layer that still rings keeps its oscillator, age and key gain. The -1 makes
                // the key gain of a fresh layer jump to its goal instead of fading in from an old
                // value.
                if (layer.ampEnv.stage == DavodoEnvelope::idle)
                {
                    layer.osc.noteOn();
                    layer.age = 0.0f;
                    layer.keyGain = -1.0f;
                }
                layer.ampEnv.noteOn();
                layer.filterEnv.noteOn();
            }
            voice.layersStarted = true;
            voice.layersNote = voice.note;
            voice.layersOnset = onsetCount;
        }
        else if (voice.note == voice.layersNote || (index != 0 && !delayPassed))
        {
            // On an unchanged note, a new onset restarts the filter envelopes of layers with a
            // pluck accent, so repeated picking is heard without a new amplitude attack.
            if (onsetCount != voice.layersOnset)
                for (int l = 0; l < DavodoVoice::layerCount; ++l)
                    if (p.layer[l].on && p.layer[l].pluckAccent > 0.0f)
                        voice.layers[l].filterEnv.noteOn();
            voice.layersOnset = onsetCount;
        }
        else
        {
            // A legato note change restarts the filter envelopes and the vibrato age, while the
            // amplitude envelopes continue.
            for (int l = 0; l < DavodoVoice::layerCount; ++l)
                if (p.layer[l].on)
                {
                    voice.layers[l].filterEnv.noteOn();
                    voice.layers[l].age = 0.0f;
                }
            voice.layersNote = voice.note;
            voice.layersOnset = onsetCount;
        }
    }
    else if (voice.layersStarted && onsetCount != voice.layersOnset)
    {
        // A harmony voice still inside its layer delay keeps its layers' note.
        for (int l = 0; l < DavodoVoice::layerCount; ++l)
            if (p.layer[l].on && p.layer[l].pluckAccent > 0.0f)
                voice.layers[l].filterEnv.noteOn();
        voice.layersOnset = onsetCount;
    }

    if (p.subLevel > 0.0f)
        voice.subRateHz = hz(voice.currentPitch + globalOffset + p.subSemitones);

    bool running = false;
    for (int l = 0; l < DavodoVoice::layerCount; ++l)
        running = running || (p.layer[l].on && voice.layers[l].ampEnv.stage != DavodoEnvelope::idle);
    if (!running)
        return;
    // Layers do not slide: harmony layers sit on the note they were last given, and lead layers go
    // straight to the target while the voice glides. Outside a glide the lead layers follow the
    // smoothed pitch, bends included.
    const float base = (voice.isHarmony ? float(voice.layersNote) + voice.bendOffset
                                        : (voice.gliding ? voice.targetPitch + voice.bendOffset : voice.currentPitch))
                       + globalOffset;
    for (int l = 0; l < DavodoVoice::layerCount; ++l)
    {
        const auto& s = p.layer[l];
        auto& layer = voice.layers[l];
        if (!s.on || layer.ampEnv.stage == DavodoEnvelope::idle)
            continue;
        layer.age += float(8.0 / hostRate);
        layer.pitch = base + s.semitones;
        // Outside its key range a layer fades out over six semitones: with keyLow at 48, a pitch
        // of 45 gives a gain of 0.5 and 42 gives silence.
        const float d = layer.pitch < s.keyLow ? s.keyLow - layer.pitch
                                               : (layer.pitch > s.keyHigh ? layer.pitch - s.keyHigh : 0.0f);
        const float goal = std::clamp(1.0f - d / 6.0f, 0.0f, 1.0f);
        if (layer.keyGain < 0.0f)
            layer.keyGain = goal;
        else
            layer.keyGain += (goal - layer.keyGain) * keyGainCoef;
        const float f = hz(layer.pitch);
        const float vib =
            s.vibratoDepth > 0.0f
                ? std::clamp((layer.age * 1000.0f - s.vibratoDelayMs) / std::max(s.vibratoFadeMs, 1.0f), 0.0f, 1.0f)
                : 0.0f;
        layer.osc.updatePitch(f, 16, 1.0f, vib);
        const float accent = s.pluckAccent > 0.0f ? 1.0f + velocity * s.pluckAccent : 1.0f;
        float cutoff = s.cutoffHz
                       * std::exp2(s.lfoCutoffOctaves * lfoAValue + s.dynamicsOctaves * layerDynamics
                                   + s.filterEnvOctaves * accent * layer.filterEnv.level
                                   + s.keyTrack * (layer.pitch - 60.0f) / 12.0f);
        // Applied after all modulation, so envelope, LFO and dynamics together cannot exceed the
        // limit; 0 means no limit.
        if (s.maxCutoffHz > 0.0f)
            cutoff = std::min(cutoff, s.maxCutoffHz);
        layer.filterL.set(cutoff, s.resonance, s.drive);
        layer.filterR.set(cutoff, s.resonance, s.drive);
        if (s.noiseLevel > 0.0f || s.noiseEnvLevel > 0.0f)
            layer.noiseFilter.set(f, 1.0 / std::max(s.noiseQ, 0.05f), voiceRate);
    }
}

// Runs one control step of eight samples; dt is that span in milliseconds, about 0.167 at 48 kHz.
// Notes are settled before the LFOs and levels, and those before the voice updates that use them.
void DavodoEngine::controlTick() noexcept
{
    const auto& p = patch;
    const float dt = float(8000.0 / hostRate);
    int note = tracker.leadNote;
    bool activeNote = note >= 0 && tracker.sounding;
    if (glideOn)
    {
        octaveHold(note, activeNote, dt);
        if (note >= 0 && heldNote < 0)
            octaveCorrections(note);
    }
    // The cap keeps the sample counter from overflowing during long silence.
    samplesSinceLead = activeNote ? 0 : std::min(samplesSinceLead + 8, 1 << 28);
    effectiveNote = note;

    if (chiffPending)
    {
        // The chiff waits for its countdown, but starts early as soon as the tracker names a note
        // other than the one stored at the onset.
        const bool due = chiffCountdown < 9 || (note >= 0 && note != onsetLead);
        chiffCountdown -= 8;
        if (due)
        {
            chiffPending = false;
            const int n = note >= 0 ? note : onsetLead;
            if (n >= 0 && p.chiffLevel > 0.0f)
            {
                float f = hz(float(n) + p.chiffSemitones + tuneSemitones + transposeOffset);
                // Folds the pitch by octaves into 220 to 560 Hz: 660 becomes 330 and 110 becomes
                // 220. The range is wider than an octave, so the second loop cannot push a value
                // back over the top.
                while (f > 560.0f)
                    f *= 0.5f;
                while (f < 220.0f)
                    f *= 2.0f;
                chiffHz = f;
                chiffPitch = -p.chiffDropSemitones;
                chiffTime = 0.0f;
                chiffBand.clear();
            }
        }
    }

    // When the follower reports an established bend, leadAllocation is skipped for this tick, and
    // harmonyVoices with it. Without glide the follower is not run.
    const bool established = glideOn && bendFollower(dt);
    if (!established)
        leadAllocation(note, activeNote, dt);
    stepLfos();

    float level;
    const float ratio = tracker.peakEnv > 0.0f ? tracker.fastEnv / tracker.peakEnv : 0.0f;
    if (sustainAmount > 0.0f)
    {
        // The hold's time constant grows with the sustain amount: 0.5 gives 1.2 s, 0.9 gives 30 s,
        // and from 0.999 on the level practically stands still. The separate case also avoids
        // dividing by zero at 1.
        const double h = sustainAmount >= 0.999f ? 1e9 : 0.3 / double((1.0f - sustainAmount) * (1.0f - sustainAmount));
        sustainHoldLevel *= float(std::exp(-8.0 / (hostRate * h)));
        if (tracker.sounding && tracker.leadNote >= 0)
        {
            sustainHoldLevel = std::max(ratio, sustainHoldLevel);
            sustainEnvAverage += (tracker.fastEnv - sustainEnvAverage) * (1.0f - std::exp(-dt / 150.0f));
        }
        level = std::min(sustainHoldLevel, 1.0f);
    }
    else
        level = ratio;
    // The square root lifts quiet playing and reaches full level at 0.625. With dynamicsAmount at
    // 0.5, a level of 0.1 gives v = 0.4 and a gain heading for 0.7; an amount of 0 heads for 1.
    const float v = std::min(std::sqrt(1.6f * level), 1.0f);
    dynamicLevel += (p.dynamicsAmount * v + 1.0f - p.dynamicsAmount - dynamicLevel) * dynamicCoef;

    noteActivity += 8.0f * noteActivityCoef * ((activeNote ? 1.0f : 0.0f) - noteActivity);
    msSinceOnset += dt;

    tuneLearning();
    const float globalOffset =
        tuneSemitones + (p.lfoAPitchCents * lfoAValue + p.lfoBPitchCents * lfoBValue) * 0.01f + transposeOffset;
    for (auto& voice : voices)
        if (!idle(voice))
            voiceUpdate(voice, globalOffset);

    if (p.formantOn > 0.0f)
        updateFormants(p);

    if (p.layersOn > 0)
    {
        // Uses the raw envelope ratio rather than the sustained level, so layer brightness falls
        // with the string even while sustain holds the volume.
        layerDynamics += (std::min(std::sqrt(1.6f * ratio), 1.0f) - layerDynamics) * 0.02f;
        for (int i = 0; i < voiceCount; ++i)
            layerUpdate(voices[i], i, globalOffset, dt);
        // Runs when the earlier call did not, so the formants are updated at most once per tick.
        if (p.formantMix > 0.0f && p.formantOn <= 0.0f)
            updateFormants(p);
    }

    if (p.grainAmount > 0.0f)
        grainControl(note, activeNote);

    if (p.airNoise > 0.0f || p.breathNoise > 0.0f)
    {
        float sum = 0.0f;
        for (const auto& voice : voices)
            if (!idle(voice))
                sum += voice.ampEnv.level * voice.gain;
        noiseTarget = std::min(sum, 1.5f);
    }

    if (chiffTime < chiffDecay * 8.0f)
    {
        const float f = chiffHz * std::exp2(chiffPitch / 12.0f);
        chiffOsc.updatePitch(f, 8, 1.0f, 0.0f);
        // The band starts at the chiff's pitch and sweeps by chiffSweepOctaves, with 63 percent of
        // the way covered when chiffTime reaches 0.04.
        const float fc = f * std::exp2((1.0f - std::exp(chiffTime / -0.04f)) * p.chiffSweepOctaves);
        chiffBand.set(fc, 0.25, hostRate);
    }
}

// Renders one sample of the oscillator voices. The sub sounds for voice 0 alone and goes to aux,
// past the voice filters and the crossover.
void DavodoEngine::renderOscVoices(float& left, float& right) noexcept
{
    const auto& p = patch;
    const bool twoBand = p.crossoverHz > 0.0f;
    float mainL = 0.0f, mainR = 0.0f, lowL = 0.0f, lowR = 0.0f;
    aux = 0.0f;
    for (int v = 0; v < voiceCount; ++v)
    {
        auto& voice = voices[v];
        if (idle(voice))
            continue;
        float xL = 0.0f, xR = 0.0f;
        for (int k = 0; k < DavodoVoice::oscillatorCount; ++k)
        {
            if (!p.osc[k].on)
                continue;
            float l = 0.0f, r = 0.0f;
            voice.osc[k].render(l, r);
            xL += p.osc[k].level * l;
            xR += p.osc[k].level * r;
        }
        const float sub = v == 0 && p.subLevel > 0.0f ? subSample(voice, p) : 0.0f;
        voice.ampEnv.advance();
        voice.filterEnv.advance();
        const float a = voice.ampEnv.level * voice.gain;
        aux += sub * a;
        mainL += voice.mainL.process(xL) * a;
        mainR += voice.mainR.process(xR) * a;
        if (twoBand)
        {
            lowL += voice.lowL.process(xL) * a;
            lowR += voice.lowR.process(xR) * a;
        }
    }
    if (!twoBand)
    {
        left = mainL;
        right = mainR;
        return;
    }
    auto hp = [](StateVariableFilter& f, float x) { return f.process(x).high; };
    auto lp = [](StateVariableFilter& f, float x) { return f.process(x).low; };
    // Each band passes two filters in series on each side. All eight keep their own state, so none
    // can be shared between bands or channels.
    left = hp(crossover[1], hp(crossover[0], mainL)) + lp(crossover[3], lp(crossover[2], lowL));
    right = hp(crossover[5], hp(crossover[4], mainR)) + lp(crossover[7], lp(crossover[6], lowR));
}

// Renders one sample of the layers into three stereo buses: bus 0 is returned in left and right,
// and buses 1 and 2 are stored in busOut under run.
void DavodoEngine::renderLayerVoices(int run, float& left, float& right) noexcept
{
    const auto& p = patch;
    float bus[3][2] {};
    aux = 0.0f;
    for (int v = 0; v < voiceCount; ++v)
    {
        auto& voice = voices[v];
        if (!idle(voice))
        {
            // The voice's own envelopes advance although its oscillators are not rendered here,
            // because its idle state, the sub and the noise target depend on them.
            voice.ampEnv.advance();
            voice.filterEnv.advance();
        }
        const float g = voice.gain;
        for (int l = 0; l < DavodoVoice::layerCount; ++l)
        {
            const auto& s = p.layer[l];
            auto& layer = voice.layers[l];
            if (!s.on || layer.ampEnv.stage == DavodoEnvelope::idle)
                continue;
            float ol = 0.0f, orr = 0.0f;
            layer.osc.render(ol, orr);
            const float e2 = layer.filterEnv.advance();
            const float e1 = layer.ampEnv.advance();
            if (s.noiseLevel > 0.0f || s.noiseEnvLevel > 0.0f)
            {
                // One draw feeds both sides, so the noise is centred before the layer's own
                // filters and panning shape it.
                const float n = bipolarDraw(voice.noiseSeed);
                const float bp = layer.noiseFilter.process(n).band * layer.noiseFilter.k;
                const float noise = (e2 * s.noiseEnvLevel + s.noiseLevel) * bp;
                ol += noise;
                orr += noise;
            }
            const float a = e1 * g * layer.level * layer.keyGain;
            const int b = std::clamp(int(s.bus), 0, 2);
            bus[b][0] += layer.filterL.process(ol) * a * layer.panLeft;
            bus[b][1] += layer.filterR.process(orr) * a * layer.panRight;
        }
        if (v == 0 && p.subLevel > 0.0f && !idle(voice))
            aux += subSample(voice, p) * voice.ampEnv.level * voice.gain;
    }
    left = bus[0][0];
    right = bus[0][1];
    busOut[run][0][0] = bus[1][0];
    busOut[run][0][1] = bus[1][1];
    busOut[run][1][0] = bus[2][0];
    busOut[run][1][1] = bus[2][1];
}

} // namespace virn::dsp
