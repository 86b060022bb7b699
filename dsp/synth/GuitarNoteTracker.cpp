/*
 * Turns input samples into a level gate, pick onsets, a set of sounding notes and one lead note.
 * step updates the envelopes and filters for each sample and feeds a decimated ring; after 96 new
 * ring samples hop runs the analysis. Its order is fixed: spectrum fills the magnitudes, peakList
 * reduces them to peaks, noteSearch uses up one copy of the peaks while scoring notes, and prune
 * judges the finds on the untouched copy. Frame counters then smooth the scores into active notes
 * before the lead is chosen. prepare must come before the first step.
 */
#include "dsp/synth/GuitarNoteTracker.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
// Wrapping with an AND works only while analysisLength is a power of two.
constexpr int ringMask = NoteTrackerSetup::analysisLength - 1;
constexpr int maxHarmonics = 12;
constexpr float fortyCents = 1.0233738f;
constexpr float gateRelative = 0.019952623f; // gateRelativeDb as a factor

// Rounds halves away from zero, as the note search's bin and ratio rounding wants.
int roundAway(double v) noexcept { return int(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }
} // namespace

void GuitarNoteTracker::prepare(double rate)
{
    hostRate = rate;
    setup.prepare(rate);
    // The extra entry closes the period, so interpolation in the last interval still has a
    // right-hand neighbour.
    hannTable.resize(hannTableSize + 1);
    for (int i = 0; i <= hannTableSize; ++i)
        hannTable[(size_t)i] = float(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * i / hannTableSize));
    // The probes window the newest ring samples once per reading into this.
    setup.quickWork.assign(size_t(NoteTrackerSetup::analysisLength), 0.0f);
    setup.quickLags.assign(size_t(setup.maxLag + 1) + 256, 0.0f);
    reset();
}

void GuitarNoteTracker::clearNotes() noexcept
{
    for (int j = 0; j < notes; ++j)
    {
        score[j] = 0.0f;
        active[j] = reattacked[j] = false;
        onFrames[j] = 0;
        // 99 is the counter's cap and reads as long silent, so the next hit starts onFrames at 1.
        offFrames[j] = 99;
    }
}

void GuitarNoteTracker::reset() noexcept
{
    setup.clearRunning();
    fastEnv = peakEnv = 0.0f;
    // Starts far above a normal input, so the gate stays shut until the floor has fallen towards
    // the real level.
    noiseFloor = 1.0f;
    gateOpen = false;
    // At the limit both events count as long past: sounding stays false and the first onset need
    // not wait out the 60 ms gap.
    samplesSinceGate = samplesSinceOnset = counterLimit;
    sounding = false;
    hfEnv = hfAvg = 0.0f;
    onsetStrength = 0.0f;
    onsetForAnalysis = onsetForVoices = false;
    ringPos = decimationCounter = hopCounter = 0;
    hopsSinceOnset = 1 << 20;
    reattackWindowOpen = false;
    clearNotes();
    for (auto& s : scoreAtOnset)
        s = 0.0f;
    leadNote = pendingLead = -1;
    pendingFrames = 0;
    onsetCount = 0;
    quickValid = quickClean = quickFundamental = quickNoSub = false;
    quickNote = quickConfidence = 0.0f;
    quickCount = 0;
}

void GuitarNoteTracker::step(float x, bool pitchFollow) noexcept
{
    auto& s = setup;
    const float a = std::abs(x);
    fastEnv += (a - fastEnv) * (a > fastEnv ? s.fastAttack : s.fastRelease);
    peakEnv = std::max(fastEnv, peakEnv * s.peakDecay);
    // The floor follows the level down at any time but rises only while the gate is shut, so a
    // held note does not lift it and close its own gate.
    if (noiseFloor > fastEnv)
        noiseFloor += (fastEnv - noiseFloor) * s.noiseFloorFall;
    else if (!gateOpen)
        noiseFloor *= s.noiseFloorRise;
    // The rise is a multiplication, so a floor that reached zero could never climb again.
    noiseFloor = std::max(noiseFloor, 1e-7f);

    const float threshold = std::max(gateRelative * peakEnv, gateFloor);
    // A level that passes neither test leaves the gate as it was, which gives it hysteresis. The
    // closing test comes first and wins.
    if (fastEnv <= threshold || fastEnv < noiseFloor * s.gateHoldFactor)
        gateOpen = false;
    else if (fastEnv > noiseFloor * s.gateOpenFactor)
        gateOpen = true;
    samplesSinceGate = gateOpen ? 0 : std::min(samplesSinceGate + 1, counterLimit);
    // Bridges gate closures shorter than 60 ms, 2880 samples at 48 kHz, so a brief dip does not
    // clear the notes.
    sounding = samplesSinceGate < int(hostRate * 0.06);

    const float h = std::abs(s.pickCut.process(x).high);
    hfEnv += (h - hfEnv) * (h > hfEnv ? s.hfAttack : s.hfRelease);
    hfAvg += (hfEnv - hfAvg) * s.hfAverage;
    samplesSinceOnset = std::min(samplesSinceOnset + 1, counterLimit);
    // An onset needs the high-passed envelope at more than twice its slow average. The small
    // constant keeps near-silence from triggering, and the 60 ms gap keeps one pick from counting
    // twice.
    if (gateOpen && hfEnv > onsetRatio * hfAvg + 2e-5f && samplesSinceOnset > int(hostRate * 0.06))
    {
        samplesSinceOnset = 0;
        // Two flags, because the consumers run at different times: hop clears its own at the next
        // analysis and leaves the other set.
        onsetForAnalysis = onsetForVoices = true;
        onsetStrength = hfEnv / std::max(hfAvg, 1e-6f);
        ++onsetCount;
    }

    // The filters must run on every host sample to keep their states right, although only one
    // output in each decimation group is stored.
    const float y = s.rumbleCut.process(s.antiAlias[1].process(s.antiAlias[0].process(x).low).low).high;
    if (++decimationCounter < s.decimation)
        return;
    decimationCounter = 0;
    s.ring[(size_t)ringPos] = y;
    // After the advance ringPos is the next slot to write and therefore the oldest sample, which
    // spectrum relies on.
    ringPos = (ringPos + 1) & ringMask;
    ++hopCounter;
    // Together with the reading in hop at 96, this gives one every 24 ring samples during the
    // first 150 ms after an onset, and one every 96 later.
    if (hopCounter == 24 || hopCounter == 48 || hopCounter == 72)
    {
        if (pitchFollow && sounding && samplesSinceOnset < int(hostRate * 0.15))
        {
            runQuick();
            ++quickCount;
        }
    }
    else if (hopCounter >= 96)
        hop(pitchFollow);
}

void GuitarNoteTracker::runQuick() noexcept
{
    // For the first 10 ms after an onset, 480 samples at 48 kHz, the reading is declared invalid
    // instead of measured. Callers still raise quickCount, so it counts attempts, not valid
    // readings.
    if (samplesSinceOnset < int(hostRate * quickDetectDelayMs / 1000.0))
        quickValid = false;
    else
        quickPitchDetect();
}

void GuitarNoteTracker::hop(bool pitchFollow) noexcept
{
    hopCounter = 0;
    ++hopsSinceOnset;
    if (onsetForAnalysis)
    {
        onsetForAnalysis = false;
        // The scores still date from before this onset's analysis, so they are the baseline for
        // the reattack test. This copy must come before score is overwritten below.
        std::copy(score, score + notes, scoreAtOnset);
        std::fill(reattacked, reattacked + notes, false);
        hopsSinceOnset = 0;
        reattackWindowOpen = true;
    }
    if (!sounding)
    {
        // Silence drops the notes and the lead at once, without the frame counts that otherwise
        // delay a change.
        clearNotes();
        leadNote = -1;
        if (pitchFollow)
        {
            quickValid = false;
            ++quickCount;
        }
        return;
    }
    if (pitchFollow)
    {
        runQuick();
        ++quickCount;
    }
    // Until 35 ms after an onset the old scores, notes and lead simply stand, as the ring still
    // holds much of the sound from before the pick.
    if (samplesSinceOnset < int(analysisDelayMs / 1000.0 * hostRate))
        return;

    spectrum();
    if (!peakList())
        return;

    float strong[notes] {};
    float ref = 0.0f;
    noteSearch(strong, ref);
    prune(strong, ref);
    std::copy(strong, strong + notes, score);

    // A single missed frame leaves onFrames alone and a second in a row zeroes it: hits 3, miss,
    // hit gives 4, while hits 3, miss, miss, hit gives 1. Notes below 45 need a count of 5 to
    // become active, others 2, and five misses in a row end a note.
    for (int j = 0; j < notes; ++j)
    {
        if (score[j] > 0.0f)
        {
            onFrames[j] = std::min(onFrames[j], 49) + 1;
            offFrames[j] = 0;
        }
        else
        {
            const bool wasOff = offFrames[j] > 0;
            offFrames[j] = std::min(offFrames[j], 98) + 1;
            if (wasOff)
                onFrames[j] = 0;
        }
        if (!active[j] && onFrames[j] >= (firstNote + j < lowNoteLimit ? lowNoteFrames : 2))
            active[j] = true;
        if (offFrames[j] >= 5)
            active[j] = reattacked[j] = false;
    }

    // One hop is 96 ring samples, so 96000 / decimatedRate is its length in milliseconds. A note
    // that scored 0.5 at the onset must exceed 0.8 to count as struck again; one that scored 0
    // qualifies once it is active.
    if (reattackWindowOpen)
    {
        if (hopsSinceOnset * (96000.0 / setup.decimatedRate) > reattackWindowMs)
            reattackWindowOpen = false;
        else
            for (int j = 0; j < notes; ++j)
                if (active[j] && score[j] > reattackRatio * scoreAtOnset[j])
                    reattacked[j] = true;
    }

    // Finds the highest active note and the highest reattacked one. The reattacked note leads
    // unless the top is more than 7 semitones above it: top 57 and reattacked 52 give 52, top 64
    // and reattacked 52 give 64. With no active note the candidate is -1.
    int top = -1, re = -1;
    for (int j = notes - 1; j >= 0 && (top < 0 || re < 0); --j)
    {
        if (active[j] && top < 0)
            top = firstNote + j;
        if (active[j] && reattacked[j] && re < 0)
            re = firstNote + j;
    }
    const int candidate = re < 0 ? top : (float(top - re) > reattackSpan ? top : re);
    // The lead changes only after the same candidate has come up in five analyses running, and
    // that includes a change to -1.
    if (candidate == pendingLead)
        ++pendingFrames;
    else
    {
        pendingLead = candidate;
        pendingFrames = 1;
    }
    if (candidate != leadNote && pendingFrames >= leadHoldFrames)
        leadNote = candidate;
}

void GuitarNoteTracker::spectrum() noexcept
{
    auto& s = setup;
    constexpr int n = NoteTrackerSetup::fftSize;
    float* re = s.re.data();
    float* im = s.im.data();
    // Bit-reversed load: the window puts the newest samples near its peak; the padded half is 0.
    for (int i = 0; i < n; ++i)
    {
        const int from = s.bitReverse[(size_t)i];
        re[i] = from < NoteTrackerSetup::analysisLength
                    ? s.ring[(size_t)((ringPos + from) & ringMask)] * s.analysisWindow[(size_t)from]
                    : 0.0f;
        im[i] = 0.0f;
    }
    // In-place radix-2 butterflies on the bit-reversed data. Shorter stages step through the one
    // full-length twiddle table with a larger stride.
    for (int len = 2; len <= n; len <<= 1)
    {
        const int half = len >> 1, stride = n / len;
        for (int start = 0; start < n; start += len)
            for (int k = 0; k < half; ++k)
            {
                const float wr = s.cosTable[(size_t)(k * stride)], wi = s.negSinTable[(size_t)(k * stride)];
                const int a = start + k, b = a + half;
                const float vr = re[b] * wr - im[b] * wi, vi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - vr;
                im[b] = im[a] - vi;
                re[a] += vr;
                im[a] += vi;
            }
    }
    // Goes one bin past lastBin because peakList compares each bin with its right neighbour.
    for (int k = 0; k <= s.lastBin + 1; ++k)
        s.magnitude[(size_t)k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
}

bool GuitarNoteTracker::peakList() noexcept
{
    auto& s = setup;
    const float* m = s.magnitude.data();
    float top = 0.0f;
    for (int k = 4; k <= s.lastBin + 1; ++k)
        top = std::max(top, m[k]);
    std::fill(s.peaks.begin(), s.peaks.end(), 0.0f);
    // Nothing to analyse: hop returns before the frame counters, so the notes keep their state.
    if (!(top > 0.0f))
        return false;
    for (int j = 3; j <= s.lastBin; ++j)
    {
        // Keeps local maxima no more than about 48 dB below the strongest bin.
        if (m[j] < 0.004f * top || m[j - 1] > m[j] || m[j + 1] > m[j])
            continue;
        const float a = std::log(m[j - 1] + 1e-12f), b = std::log(m[j] + 1e-12f), c = std::log(m[j + 1] + 1e-12f);
        const float d = a - 2.0f * b + c;
        // Fits a parabola through the three log magnitudes. With logs 1, 2 and 1.5, d is -1.5 and
        // p is 0.17, so the peak lies a little to the right and its log height is 2.02.
        const float p = d < 0.0f ? std::clamp(0.5f * (a - c) / d, -0.5f, 0.5f) : 0.0f;
        const int bin = std::clamp(roundAway(double(j) + p), 3, s.lastBin);
        const float amplitude = std::exp(b - 0.25f * (a - c) * p);
        s.peaks[(size_t)bin] = std::max(s.peaks[(size_t)bin], amplitude);
    }
    s.peakCopy = s.peaks; // same size: no allocation
    return true;
}

// Scores f as a fundamental by summing the strongest peak within 40 cents of each harmonic below
// 2600 Hz, 12 at most; 1000 Hz has two. Results start at w[1] and idx[1], and entries above
// harmonics are left untouched, so callers must not read them as current.
float GuitarNoteTracker::probe(float f, const float* from, float* w, int* idx, int& harmonics) const noexcept
{
    const auto& s = setup;
    const float* copy = s.peakCopy.data();
    const double binHz = s.binHz;
    float sum = 0.0f;
    harmonics = 0;
    for (int h = 1; h <= maxHarmonics && float(h) * f < 2600.0f; ++h)
    {
        int lo = int(std::floor(double(h) * f / fortyCents / binHz));
        if (lo < 3)
            lo = 2;
        const int hi = std::min(int(std::ceil(double(h) * f * fortyCents / binHz)), s.lastBin);
        float best = 0.0f;
        int at = -1;
        for (int k = lo; k <= hi; ++k)
            if (from[k] > best)
            {
                best = from[k];
                at = k;
            }
        // When the peak has been used up by an earlier note, its bin is still reported from the
        // untouched copy, with w left at 0. idx is -1 only if there was never a peak here.
        if (at < 0)
            for (int k = lo; k <= hi; ++k)
                if (copy[k] > 0.0f)
                {
                    at = k;
                    break;
                }
        w[h] = best;
        idx[h] = at;
        // Higher harmonics weigh less: for 110 Hz the factor falls from 0.32 at the first to 0.08
        // at the twelfth.
        sum += best * (f + 27.0f) / (float(h) * f + 320.0f);
        harmonics = h;
    }
    return sum;
}

void GuitarNoteTracker::noteSearch(float* strong, float& ref) noexcept
{
    auto& s = setup;
    const float* copy = s.peakCopy.data();
    float weak[notes] {};
    int strongCount = 0;
    float w[maxHarmonics + 2] {};
    int idx[maxHarmonics + 2] {};
    int H = 0;

    // The penalties multiply: a missing fundamental without both the second and third harmonic
    // costs 0.35, and fewer than two of the first four present another 0.4, together 0.14.
    // Presence also looks at the untouched copy, so harmonics shared with an earlier note still
    // count.
    const auto penalised = [&](int i) {
        float sc = probe(s.noteHz[i], s.peaks.data(), w, idx, H);
        if (H >= 3)
        {
            if (w[1] == 0.0f && !(w[2] > 0.0f && w[3] > 0.0f))
                sc *= 0.35f;
        }
        else if (H >= 1)
        {
            if (w[1] == 0.0f)
                sc *= 0.35f;
        }
        else
            sc *= 0.4f;
        if (H >= 1)
        {
            int present = 0;
            for (int h = 1; h <= std::min(H, 4); ++h)
                if ((idx[h] >= 0 && copy[idx[h]] > 0.0f) || w[h] > 0.0f)
                    ++present;
            if (present < 2)
                sc *= 0.4f;
        }
        if (firstNote + i > highNoteLimit && (H < 2 || idx[2] < 0 || copy[idx[2]] <= 0.25f * std::max(w[1], 1e-12f)))
            sc *= 0.3f;
        return sc;
    };

    // Greedy search: take the best note, subtract its harmonics, score again. The pass limit is
    // needed because weak finds and neighbours do not raise strongCount.
    for (int pass = 0; pass < 10 && strongCount < 5; ++pass)
    {
        int bestIndex = -1;
        float best = 0.0f;
        for (int i = 0; i < notes; ++i)
        {
            const float sc = penalised(i);
            if (sc > best)
            {
                best = sc;
                bestIndex = i;
            }
        }
        if (bestIndex < 0)
            break;
        // The first pass always yields a strong note, so ref stays its score. With ref 1.0, a
        // later 0.5 is strong, 0.1 weak, and 0.05 ends the search.
        if (strongCount == 0)
            ref = best;
        if (best < minScoreRatio * ref)
            break;
        penalised(bestIndex); // leaves the best candidate's harmonics in w and idx
        // A semitone neighbour of a strong note is not recorded, but its harmonics are still
        // subtracted below so that the search moves on.
        const bool neighbourStrong =
            (bestIndex > 0 && strong[bestIndex - 1] > 0.0f) || (bestIndex + 1 < notes && strong[bestIndex + 1] > 0.0f);
        if (!neighbourStrong)
        {
            if (best >= strongRatio * ref)
            {
                strong[bestIndex] = best;
                ++strongCount;
            }
            else
                weak[bestIndex] = best;
        }
        for (int h = 1; h <= H; ++h)
        {
            if (idx[h] < 0)
                continue;
            const float below = h == 1 ? w[1] : w[h - 1];
            const float above = h == H ? w[H] : w[h + 1];
            // Removes no more than 1.3 times the mean of three adjacent harmonics. With 0.2, 1.0
            // and 0.3, e is 0.65, so 0.35 of the middle peak stays for another note that shares
            // it.
            const float e = (w[h] + below + above) / 3.0f * 1.3f;
            float& p = s.peaks[(size_t)idx[h]];
            p = std::max(0.0f, p - std::min(w[h], e));
        }
    }
    // The pruning needs to know which lower notes were found at all.
    for (int i = 0; i < notes; ++i)
        if (weak[i] > 0.0f && strong[i] <= 0.0f)
            strong[i] = -weak[i]; // marked found-but-weak; cleared after pruning
}

void GuitarNoteTracker::prune(float* strong, float ref) noexcept
{
    const auto& s = setup;
    float w[maxHarmonics + 2] {};
    int idx[maxHarmonics + 2] {};
    int H = 0;
    // Runs from the top down, so a lower note has not yet been pruned when its possible overtones
    // are judged.
    for (int i = notes - 1; i >= 1; --i)
    {
        if (strong[i] <= 0.0f)
            continue;
        for (int l = 0; l < i; ++l)
        {
            const double r = double(s.noteHz[i]) / s.noteHz[l];
            const int n = roundAway(r);
            // Only near-whole ratios from 2 to 8 can be overtones. In equal temperament 19
            // semitones give 2.997, 2 cents from 3, and pass; 16 give 2.52 and fail.
            if (n < 2 || n > 8 || std::abs(1200.0 * std::log2(r / n)) >= 30.0)
                continue;
            // Nonzero also covers the negative marks, so a weak lower note can remove its
            // overtone.
            if (strong[l] != 0.0f && strong[i] < (n == 2 ? octaveKeepRatio : harmonicKeepRatio) * ref)
            {
                strong[i] = 0.0f;
                break;
            }
            // Applies even if the lower note was never found: it wins when it explains the
            // untouched peaks at more than 0.8 of the higher note's score.
            if (n > 2)
            {
                const float low = probe(s.noteHz[l], s.peakCopy.data(), w, idx, H);
                const float high = probe(s.noteHz[i], s.peakCopy.data(), w, idx, H);
                if (low > subharmonicRatio * high)
                {
                    strong[i] = 0.0f;
                    break;
                }
            }
        }
    }
    for (int i = 0; i < notes; ++i)
        strong[i] = std::max(strong[i], 0.0f);
}

} // namespace virn::dsp
