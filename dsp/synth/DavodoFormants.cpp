/*
 * Turns a vowel position from 0 to 4 into filter settings and gains for the formant banks.
 * updateFormants moves the position slowly towards a target made from the patch, an LFO and the
 * lead voice's envelope, and returns early while nothing changes. Otherwise it blends two
 * neighbouring vowels, either straight into one bank or through writeSet into two. Each band and
 * the body filter get a slightly detuned companion.
 */
#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/DavodoVowelTables.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
struct Formant
{
    double hz, bandwidthHz;
    float gain;
};

// Frequencies blend geometrically so a glide between vowels moves evenly in pitch.
Formant blend(const DavodoVowelTable& t, int i0, float f, int n, const DavodoPatch& p) noexcept
{
    // Halfway between 400 and 900 Hz gives 600, not 650. The row after i0 must exist, so callers
    // keep i0 at 3 or below.
    const double hz = t.hz[i0][n] * std::pow(double(t.hz[i0 + 1][n]) / t.hz[i0][n], double(f));
    const double bw = (t.bandwidthHz[i0][n] + (t.bandwidthHz[i0 + 1][n] - t.bandwidthHz[i0][n]) * f) * p.formantWidth;
    // The patch's extra level applies from the third formant up; -20 dB becomes a gain of 0.1.
    const float db =
        t.levelDb[i0][n] + (t.levelDb[i0 + 1][n] - t.levelDb[i0][n]) * f + (n >= 2 ? p.upperFormantDb : 0.0f);
    return { hz, bw, std::pow(10.0f, db * 0.05f) };
}

// Very narrow ratios are held at k 20 so a wide band at a low frequency cannot ring up.
double singleSetDamping(double hz, double bw) noexcept { return hz / bw < 0.05 ? 20.0 : bw / hz; }
// Matches singleSetDamping: 500 Hz with a 100 Hz band gives 0.2, and ratios under 0.05 stop at 20.
double twoSetDamping(double hz, double bw) noexcept { return 1.0 / std::max(hz / bw, 0.05); }

// mA moves the first formant and mB the other four. Bandwidth stays put, so a formant shifted from
// 500 to 1000 Hz with a 100 Hz band drops from damping 0.2 to 0.1.
void writeSet(FormantBank& bank, const DavodoVowelTable& t, int i0, float f, const DavodoPatch& p, double mA, double mB,
              double rate) noexcept
{
    const double detune = 1.0 + p.formantDetune;
    for (int n = 0; n < 5; ++n)
    {
        const auto fm = blend(t, i0, f, n, p);
        const double hz = std::min(fm.hz * (n == 0 ? mA : mB), 0.45 * rate);
        const double companion = hz * detune;
        bank.band[n][0].set(hz, twoSetDamping(hz, fm.bandwidthHz), rate);
        bank.band[n][1].set(companion, twoSetDamping(companion, fm.bandwidthHz), rate);
        bank.level[n] = fm.gain;
    }
    // The body follows the unshifted first formant, so neither the shifts nor the LFO sweep move
    // it.
    const double body = 0.8 * blend(t, i0, f, 0, p).hz;
    bank.body[0].set(body, 1.6666666, rate);
    bank.body[1].set(body * detune, 1.6666666, rate);
}
} // namespace

void DavodoEngine::updateFormants(const DavodoPatch& p) noexcept
{
    const auto& lead = voices[0].ampEnv;
    const float e = lead.stage == DavodoEnvelope::idle ? 0.0f : std::min(lead.level, 1.0f);
    // A quiet lead pulls the vowel down: vowel 2, depth 1.5 and level 0.4 give 1.1 with the LFO at
    // rest.
    const float target = std::clamp(p.vowelLfo * lfoBValue + p.vowel - (1.0f - e) * p.vowelEnvDepth, 0.0f, 4.0f);

    const float before = formantVowel;
    // A negative position means none is set yet, so the first call jumps straight to the target.
    formantVowel = formantVowel < 0.0f ? target : formantVowel + (target - formantVowel) * 0.004f;
    const bool twoSets = p.formantMode >= 1;
    const bool moving = twoSets && p.formantLfoOctaves > 0.0f;
    // A step under 1e-5 means the target is less than 0.0025 away, too little to recompute for. A
    // running formant LFO always recomputes.
    if (std::abs(formantVowel - before) < 1e-5f && !formantRecompute && !moving)
        return;
    formantRecompute = false;

    // Position 4 becomes row 3 with blend 1, so the read of the next row stays at row 4.
    const int i0 = std::min(int(formantVowel), 3);
    const float f = formantVowel - float(i0);

    // One set uses a fixed 2.5 percent detune, ignores the shifts and leaves formantBank2
    // untouched.
    if (!twoSets)
    {
        const auto& t = DavodoVowelTables::alto;
        for (int n = 0; n < 5; ++n)
        {
            const auto fm = blend(t, i0, f, n, p);
            const double companion = 1.025 * fm.hz;
            formantBank.band[n][0].set(fm.hz, singleSetDamping(fm.hz, fm.bandwidthHz), hostRate);
            formantBank.band[n][1].set(companion, singleSetDamping(companion, fm.bandwidthHz), hostRate);
            formantBank.level[n] = fm.gain;
        }
        const double body = 0.8 * blend(t, i0, f, 0, p).hz;
        formantBank.body[0].set(body, 1.6666666, hostRate);
        formantBank.body[1].set(1.025 * body, 1.6666666, hostRate);
        return;
    }

    const double sweep = p.formantLfoOctaves > 0.0f ? std::exp2(double(p.formantLfoOctaves) * lfoAValue) : 1.0;
    const double mA = sweep * (p.formantShiftA != 1.0f ? double(p.formantShiftA) : 1.0);
    // Without a shift of their own, the upper formants follow the first.
    const double mB = p.formantShiftB > 0.0f ? p.formantShiftB * sweep : mA;
    const bool bass = p.formantMode >= 2;
    writeSet(formantBank, bass ? DavodoVowelTables::bass : DavodoVowelTables::soprano, i0, f, p, mA, mB, hostRate);
    writeSet(formantBank2, bass ? DavodoVowelTables::bass : DavodoVowelTables::tenor, i0, f, p, mA, mB, hostRate);
}

} // namespace virn::dsp
