/*
 * Works out from the tracker's readings which note the lead should play, how far it is bent and
 * how far the guitar sits from standard tuning. octaveHold and octaveCorrections adjust the note
 * in place, bendFollower can retarget the lead voice and writes bend offsets to sounding voices,
 * and tuneLearning keeps a slow tuning offset. Readings are counted by quickCount, and each
 * follower remembers the last count it saw, so a reading is used once while timers and ramps
 * advance on every call.
 */
#include "dsp/synth/DavodoEngine.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
bool idle(const DavodoVoice& v) noexcept { return v.ampEnv.stage == DavodoEnvelope::idle; }
bool releasing(const DavodoVoice& v) noexcept { return v.ampEnv.stage == DavodoEnvelope::release; }
// Releasing voices are excluded, so fading tails keep the bend they had.
bool sounding(const DavodoVoice& v) noexcept { return !idle(v) && !releasing(v); }

// A difference in semitones folded into -6..6.
float foldOctaves(float d) noexcept { return d - 12.0f * std::round(d / 12.0f); }
// Zero is excluded, so an equal note is never corrected; negative multiples of 12 count.
bool wholeOctaves(int d) noexcept { return d != 0 && d % 12 == 0; }
} // namespace

// Fills out from the highest active note down, so with more than six the lowest are dropped. out
// needs room for six.
int DavodoEngine::heldNotes(int* out) const noexcept
{
    int n = 0;
    for (int m = GuitarNoteTracker::firstNote + GuitarNoteTracker::notes - 1;
         m >= GuitarNoteTracker::firstNote && n < 6; --m)
        if (tracker.isActive(m))
            out[n++] = m;
    return n;
}

// The voices keep the bendOffset they already have.
void DavodoEngine::clearBendFollower() noexcept
{
    bendLocked = bendEstablished = bendReleasePending = false;
    steadyCount = steadyRun = bendCount = jumpCount = rampSteps = 0;
    bend = bendTarget = bendBase = 0.0f;
    lastReading = prevReading = jumpReading = 0.0f;
    msSinceReading = releaseMs = 0.0f;
}

// Right after an attack the tracker may still report an octave of the string; two agreeing clean
// quick readings let the new note stand in until the tracker agrees or the hold times out.
void DavodoEngine::octaveHold(int& note, bool& activeNote, float dt) noexcept
{
    const auto& t = tracker;
    // An onset arms a fresh hold and forgets the earlier candidate.
    if (glideRestart)
    {
        glideRestart = false;
        octaveHoldArmed = true;
        octaveHoldMs = 0.0f;
        octaveCandidate = -1;
        octaveCandidateCount = octaveMissCount = 0;
        heldNote = -1;
    }
    if (!t.sounding)
    {
        octaveHoldArmed = false;
        heldNote = -1;
    }
    else if (!octaveHoldArmed)
        heldNote = -1;
    else
    {
        octaveHoldMs += dt;
        // The comparison ignores octaves: a tracker lead of 64 against a held 52 folds to 0 and
        // ends the hold.
        if (octaveHoldMs > 250.0f
            || (heldNote >= 0 && t.leadNote >= 0 && std::abs(foldOctaves(float(t.leadNote - heldNote))) < 0.5f))
        {
            octaveHoldArmed = false;
            heldNote = -1;
        }
        if (octaveHoldArmed && t.quickCount != octaveHoldFrame)
        {
            if (heldNote < 0)
            {
                const int n = int(std::lround(t.quickNote));
                if (t.quickValid && t.quickConfidence >= 0.9f && t.quickClean
                    && std::abs(t.quickNote - float(n)) < 0.4f)
                {
                    if (n == octaveCandidate)
                    {
                        // The second agreeing reading takes the hold. A clean reading of another
                        // note starts again at 1, and a poor one sets the count back to 0.
                        if (++octaveCandidateCount >= 2)
                            heldNote = n;
                    }
                    else
                    {
                        octaveCandidate = n;
                        octaveCandidateCount = 1;
                    }
                }
                else
                    octaveCandidateCount = 0;
            }
            else
            {
                // Two readings near the held note without a fundamental, with none in between that
                // has it, drop the hold and unlock the bend. Readings elsewhere leave the count
                // alone.
                if (t.quickValid && std::abs(t.quickNote - float(heldNote)) < 0.5f)
                    octaveMissCount = t.quickFundamental ? 0 : octaveMissCount + 1;
                if (octaveMissCount > 1)
                {
                    octaveHoldArmed = false;
                    octaveMissCount = 0;
                    heldNote = -1;
                    bendLocked = bendEstablished = false;
                }
            }
        }
    }
    // Updated even while disarmed, so a reading from before the attack is not counted once the
    // hold is armed.
    octaveHoldFrame = t.quickCount;
    if (heldNote >= 0)
    {
        note = heldNote;
        activeNote = true;
    }
}

// The quick reading settles octave doubts the FFT search leaves: a confident lower octave with
// its fundamental present, or a clean higher octave without a subharmonic.
void DavodoEngine::octaveCorrections(int& note) noexcept
{
    // The downward check runs first, and the upward one compares against its result.
    const auto& t = tracker;
    if (t.quickValid && t.quickConfidence >= 0.97f)
    {
        // A note of 64 with a quick reading of 52.0 becomes 52; a reading of 57 changes nothing,
        // as 7 semitones is no octave.
        const int n = int(std::lround(t.quickNote));
        if (n < note && wholeOctaves(note - n) && t.quickFundamental)
            note = n;
    }
    if (t.quickValid && t.quickConfidence >= 0.9f && t.quickClean && t.quickNoSub)
    {
        const int n = int(std::lround(t.quickNote));
        if (n > note && wholeOctaves(n - note))
            note = n;
    }
}

// Passes through three states. Unlocked, it waits for steady readings near the lead's pitch;
// locked, it lets only small deviations through; established, it follows the full bend. The return
// value says whether a bend is established.
bool DavodoEngine::bendFollower(float dt) noexcept
{
    auto& lead = voices[0];
    const auto& t = tracker;
    const float transpose = patch.leadTranspose;
    if (!sounding(lead) || !t.sounding || lead.note < 0)
    {
        bend = bendTarget = 0.0f;
        bendLocked = bendEstablished = bendReleasePending = bendRestart = false;
        steadyCount = steadyRun = bendCount = jumpCount = rampSteps = 0;
        return false;
    }
    // A new attack unlocks the follower but leaves bend at its value, so the pitch does not snap
    // back. If no new lock comes within 200 ms, resetGlide is called below.
    if (bendRestart)
    {
        bendRestart = false;
        bendLocked = bendEstablished = false;
        bendReleasePending = true;
        releaseMs = 0.0f;
        steadyCount = steadyRun = bendCount = jumpCount = 0;
    }

    if (t.quickCount != bendFrame)
    {
        bendFrame = t.quickCount;
        const float p = t.quickNote;
        // Once locked, a weaker reading is accepted if it lies within 0.4 semitone of the last
        // one, so a decaying note can still be followed.
        const bool usable = t.quickValid
                            && (t.quickConfidence >= 0.85f
                                || (t.quickConfidence >= 0.6f && bendLocked && std::abs(p - lastReading) <= 0.4f));
        if (!usable)
        {
            steadyCount = steadyRun = 0;
            // Adds the length of one reading: with decimation 4 at 48 kHz, 8 ms. Over 120 ms of
            // unusable readings drops a lock, but an established bend survives.
            msSinceReading += float(t.setup.decimation * 96 * 1000.0 / hostRate);
            if (bendLocked && !bendEstablished && msSinceReading > 120.0f)
                bendLocked = false;
        }
        else
        {
            const bool moved = steadyCount < 1 || std::abs(p - prevReading) >= 0.1f;
            if (moved)
                steadyRun = 0;
            else
            {
                // The first reading counts as moved and the second gives k 0, so locking takes at
                // least three usable readings in a row, neighbours less than 0.1 apart.
                const int k = steadyRun++;
                if (!bendLocked && k > 0)
                {
                    // Folding lets a reading an octave off still match the lead's pitch; the check
                    // below then decides whether the lead itself sits too high.
                    const float d = foldOctaves(p - (lead.targetPitch + lead.bendOffset - transpose));
                    if (std::abs(d) < 0.35f)
                    {
                        // With no transpose, lead 64 and a reading of 52.02 differ by 0.02 after
                        // folding, so the lead is restarted at 52 if the fundamental is present.
                        // lastLead stores the note without the transpose.
                        const int lower = int(std::round(p) + transpose);
                        if (t.quickConfidence >= 0.9f && std::abs(bend) < 0.2f
                            && (t.quickConfidence >= 0.97f || t.quickClean) && t.quickValid && t.quickFundamental
                            && lower < lead.note)
                        {
                            noteOn(lead, lower, glideOn);
                            lastLead = int(std::round(p));
                        }
                        // Chosen so that the reading minus the base equals the current bend. A
                        // string that sounds at 52.1 when locking is thus not heard as a bend of
                        // 0.1.
                        bendBase = p - bend;
                        lastReading = p;
                        bendTarget = bend;
                        bendLocked = true;
                        bendReleasePending = false;
                        bendCount = jumpCount = 0;
                    }
                }
            }

            if (bendLocked)
            {
                const float dist = std::abs(p - lastReading);
                // True from the third reading within 0.3 of the first of its group; a reading
                // further off starts a new group.
                const auto countJump = [&] {
                    if (jumpCount == 0 || std::abs(p - jumpReading) > 0.3f)
                    {
                        jumpCount = 1;
                        jumpReading = p;
                    }
                    else
                        ++jumpCount;
                    return jumpCount >= 3;
                };
                // Jumps near one or two octaves are more likely tracking errors than bends, so
                // they never move the bend. Going up needs the tracker's lead to agree, going down
                // only a valid reading with its fundamental.
                if (std::abs(dist - 12.0f) <= 0.6f || std::abs(dist - 24.0f) <= 0.6f)
                {
                    if (!bendEstablished && t.quickConfidence >= 0.97f && std::abs(bend) < 0.2f && countJump())
                    {
                        jumpCount = 0;
                        const int m = int(std::round(p) + transpose);
                        const bool up = m > lead.note && t.leadNote == int(std::round(p)) && t.quickValid
                                        && t.quickClean && t.quickNoSub;
                        const bool down = m < lead.note && t.quickFundamental && t.quickValid;
                        if (up || down)
                        {
                            noteOn(lead, m, glideOn);
                            lastLead = int(std::round(p));
                            // Rebased to the new octave so that the bend stays continuous across
                            // the switch.
                            bendBase = p - bend;
                            lastReading = p;
                            bendTarget = bend;
                            bendCount = 0;
                            bendLocked = true;
                            bendReleasePending = false;
                        }
                    }
                }
                else if (dist <= 1.5f)
                {
                    lastReading = p;
                    bendTarget = p - bendBase;
                    jumpCount = 0;
                    // One reading spans decimation * 96 samples, which is decimation * 12 calls at
                    // one call per 8 samples, so the ramp ends about when the next reading
                    // arrives.
                    rampSteps = std::max(1, t.setup.decimation * 12);
                    // Counts consecutive readings at least 0.35 semitone off; one nearer reading
                    // starts it over.
                    bendCount = std::abs(bendTarget) >= 0.35f ? bendCount + 1 : 0;
                }
                else if (countJump())
                {
                    jumpCount = 0;
                    if (!bendEstablished || t.quickConfidence < 0.85f)
                    {
                        // A new note, not a bend: let the allocation take it, held by the
                        // quick reading when that is clean.
                        bendLocked = bendEstablished = false;
                        bendReleasePending = true;
                        releaseMs = 0.0f;
                        steadyCount = 0;
                        if (t.quickConfidence >= 0.9f && t.quickValid && t.quickClean
                            && std::abs(p - std::round(p)) < 0.4f)
                        {
                            octaveHoldArmed = true;
                            // Candidate and count are filled in as if two readings had agreed, so
                            // octaveHold uses the note without waiting.
                            heldNote = octaveCandidate = int(std::round(p));
                            octaveCandidateCount = 2;
                            octaveHoldMs = 0.0f;
                        }
                    }
                    else
                    {
                        // A confident jump during an established bend is taken as part of it, so
                        // the bend goes there directly and no ramp steps remain.
                        lastReading = p;
                        bendTarget = bend = p - bendBase;
                        rampSteps = 0;
                        for (auto& v : voices)
                            if (sounding(v))
                                v.gliding = true;
                    }
                }
            }
            ++steadyCount;
            msSinceReading = 0.0f;
            prevReading = p;
        }
    }

    if (bendReleasePending)
    {
        releaseMs += dt;
        if (releaseMs > 200.0f)
            resetGlide();
    }

    if (bendLocked && !bendReleasePending)
    {
        // Until established, the bend stops at 0.35 semitone either way, so a stray reading cannot
        // pull the voices far.
        const float goal = bendEstablished ? bendTarget : std::clamp(bendTarget, -0.35f, 0.35f);
        if (rampSteps > 0)
        {
            // Dividing by the steps left makes the ramp linear: a gap of 0.3 over three steps
            // moves 0.1 each and lands on the goal.
            bend += (goal - bend) / float(rampSteps);
            --rampSteps;
        }
        // Two readings in a row past the threshold establish the bend.
        if (!bendEstablished && bendCount > 1)
            bendEstablished = true;
        // Each voice's own reference is taken off: a bend of 1.0 against a reference of 0.4
        // offsets that voice by 0.6.
        for (auto& v : voices)
            if (sounding(v))
                v.bendOffset = bend - v.bendReference;
    }
    return bendEstablished;
}

// Forgets only the present note; collected history and the learned tuning stay.
void DavodoEngine::clearTuneNote() noexcept
{
    tuneReferenceSet = false;
    tuneNoteCounted = false;
    tuneRun = 0;
}

void DavodoEngine::clearTuneLearner() noexcept
{
    std::fill(std::begin(tuneHistory), std::end(tuneHistory), 0.0f);
    std::fill(std::begin(tuneScratch), std::end(tuneScratch), 0.0f);
    std::fill(std::begin(tuneRing), std::end(tuneRing), 0.0f);
    tuneFrame = -1;
    tuneRun = tuneRingPos = 0;
    tuneReference = 0.0f;
    tuneReferenceSet = tuneNoteCounted = false;
    tuneHistoryPos = tuneHistoryCount = tuneNewEntries = tuneDistinctNotes = 0;
    learnedTargetCents = learnedTuneCents = 0.0f;
    tuneSemitones = 0.0f;
}

// Steady clean readings well after the attack say how far each held note sits from the nearest
// semitone; the median over many readings of several notes becomes the tuning the voices follow,
// approached at 10 cents per second at most.
void DavodoEngine::tuneLearning() noexcept
{
    const auto& t = tracker;
    if (tuneFollowOn && t.quickCount != tuneFrame)
    {
        tuneFrame = t.quickCount;
        // Bend state matters only with glide on; a bent string would otherwise be learned as a
        // tuning error.
        const bool keep = t.sounding && t.quickValid && t.quickConfidence >= 0.9f && t.quickClean && t.quickFundamental
                          && msSinceOnset >= 150.0f && (!glideOn || (!bendEstablished && !bendReleasePending));
        if (!keep)
            tuneRun = 0;
        else
        {
            const float q = t.quickNote;
            // Adding 7 modulo 8 reaches the previous slot, also from slot 0. A jump starts a new
            // run with this reading as its first.
            if (tuneRun >= 1 && std::abs(q - tuneRing[(tuneRingPos + 7) % 8]) > 0.05f)
                tuneRun = 0;
            tuneRing[tuneRingPos] = q;
            tuneRingPos = (tuneRingPos + 1) % 8;
            // Stays at 8 once full, so each further steady reading tests the latest eight again.
            tuneRun = std::min(tuneRun, 7) + 1;
            if (tuneRun >= 8)
            {
                const auto [lo, hi] = std::minmax_element(std::begin(tuneRing), std::end(tuneRing));
                // Neighbours may each differ by little while the pitch drifts; the spread over all
                // eight catches that.
                if (*hi - *lo <= 0.05f)
                {
                    float a = 0.0f;
                    for (float r : tuneRing)
                        a += r;
                    a *= 0.125f;
                    if (!tuneReferenceSet)
                    {
                        tuneReference = a;
                        tuneReferenceSet = true;
                        tuneNoteCounted = false;
                    }
                    // The first average of a note is its reference, and later ones beyond 0.08
                    // semitone are left out, so a slow bend does not enter the history.
                    if (std::abs(a - tuneReference) <= 0.08f)
                    {
                        const float o = learnedTargetCents * 0.01f;
                        // Rounding is done relative to the tuning learned so far. With 40 cents
                        // learned, a reading of 64.55 counts as +55 cents; plain rounding would
                        // give -45 and split the history across both signs.
                        tuneHistory[tuneHistoryPos] = ((a - o) - std::round(a - o) + o) * 100.0f;
                        tuneHistoryPos = (tuneHistoryPos + 1) % tuneHistorySize;
                        tuneHistoryCount = std::min(tuneHistoryCount, tuneHistorySize - 1) + 1;
                        ++tuneNewEntries;
                        if (!tuneNoteCounted)
                        {
                            tuneNoteCounted = true;
                            // Capped so that the counter cannot overflow in a long session.
                            tuneDistinctNotes = std::min(tuneDistinctNotes, 1048575) + 1;
                        }
                    }
                }
            }
        }
        // Needs 120 entries from at least three counted notes, then a fresh median after every 16
        // new entries.
        if (tuneHistoryCount >= 120 && tuneDistinctNotes >= 3 && tuneNewEntries >= 16)
        {
            tuneNewEntries = 0;
            // nth_element reorders its range, so it works on a copy and the ring keeps its order.
            std::copy(tuneHistory, tuneHistory + tuneHistoryCount, tuneScratch);
            const int mid = tuneHistoryCount / 2;
            std::nth_element(tuneScratch, tuneScratch + mid, tuneScratch + tuneHistoryCount);
            learnedTargetCents = std::clamp(tuneScratch[mid], -50.0f, 50.0f);
        }
    }

    // Turning the follower off glides back to 0 but keeps the learned target for later.
    const float goal = tuneFollowOn ? learnedTargetCents : 0.0f;
    if (learnedTuneCents != goal)
    {
        // At 48 kHz this is about 0.0017 cents per call. The proportional step below reaches the
        // limit at a gap of 10 cents and slows down inside it.
        const float limit = float(80.0 / hostRate);
        const float step = std::clamp((goal - learnedTuneCents) * float(8.0 / hostRate), -limit, limit);
        const float gap = std::abs(goal - learnedTuneCents);
        // Snapping the last bit ends the approach, so later calls skip this block.
        if (gap < 0.0001f || gap <= std::abs(step))
            learnedTuneCents = goal;
        else
            learnedTuneCents += step;
    }
    tuneSemitones = learnedTuneCents * 0.01f;
}

} // namespace virn::dsp
