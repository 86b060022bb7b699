#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/DavodoRandom.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// Which recorded stretches may become grains, and the patch's grain settings. Audio recorded
// between notes, just before and in the first 60 ms of a note, and while a foreign pitch class
// waits to be accepted as part of the chord is kept out; a chord change that drops a pitch
// class starts the material afresh.
void DavodoEngine::grainControl(int n, bool active) noexcept
{
    auto& g = grains;
    const auto& p = patch;
    const float dt = float(8000.0 / hostRate);
    const int64_t forget = int64_t(p.grainForgetMs * 0.001 * g.rate);
    const int64_t ringEdge = g.writePos - int64_t(g.mask);

    uint32_t heard = 0;
    int held[6];
    const int count = heldNotes(held);
    for (int i = 0; i < count; ++i)
        heard |= 1u << (held[i] % 12);
    if (n >= 0)
        heard |= 1u << (n % 12);

    if (heard != 0 && active)
    {
        if (heard == acceptedChord)
            pendingChord = heard;
        else
        {
            if (heard == pendingChord)
                chordTimerMs += dt;
            else
            {
                pendingChord = heard;
                chordTimerMs = dt;
            }
            if (chordTimerMs >= 40.0f)
            {
                const uint32_t previous = acceptedChord;
                acceptedChord = heard;
                if (previous == 0 || (previous & ~heard) != 0)
                {
                    g.oldestUsable = g.writePos;
                    g.playhead = double(g.writePos);
                    g.releaseStaleGrains();
                }
                if (g.marksBlocked)
                {
                    g.marksBlocked = false;
                    g.noUseUntil = g.writePos;
                    g.markRange(std::max<int64_t>({ ringEdge, g.blockedSince, 0 }), g.writePos, true);
                }
            }
        }
    }
    else
        pendingChord = acceptedChord;

    g.chordMask = acceptedChord;
    g.note = n;

    if (n >= 0 && active && (heard & ~acceptedChord) != 0)
    {
        if (!g.marksBlocked)
        {
            g.marksBlocked = true;
            g.blockedSince = g.writePos;
        }
        g.noUseUntil = INT64_MAX;
        g.markBlock(g.writePos, false);
    }
    else if (g.marksBlocked)
    {
        g.marksBlocked = false;
        g.noUseUntil = g.writePos;
        g.markRange(std::max<int64_t>({ ringEdge, g.blockedSince - forget, 0 }), g.writePos, false);
    }

    if (n >= 0 && active)
    {
        if (!noteWasActive)
        {
            g.markRange(std::max<int64_t>({ ringEdge, g.writePos - forget, 0 }), g.writePos, false);
            if (!g.marksBlocked)
                g.noUseUntil = std::max(g.noUseUntil, g.writePos + int64_t(g.rate * 0.06));
        }
        noteWasActive = true;
    }
    else
    {
        g.markBlock(g.writePos, false);
        if (!g.marksBlocked)
            g.noUseUntil = g.writePos + 256;
        noteWasActive = false;
    }

    g.spawnAllowed = samplesSinceLead < int(hostRate * p.grainHoldMs * 0.001);

    g.grainLengthMs = p.grainLengthMs;
    g.grainMinLengthMs = p.grainMinLengthMs;
    g.grainLengthJitter = p.grainLengthJitter;
    g.spawnJitter = p.grainSpawnJitter;
    g.grainPositionSpreadMs = p.grainPositionSpreadMs;
    g.density = p.grainDensity * std::max(1.0f + p.grainDensityLfo * lfoAValue, 0.1f);
    g.playheadSpeed = p.grainScanSpeed * std::clamp(1.0f - p.grainScanLfo * lfoBValue, 0.0f, 2.0f);
    g.grainReverseChance = p.grainReverseChance;
    g.grainStereoSpread = p.grainStereoSpread;
    g.grainDetuneCents = p.grainDetuneCents;
    g.grainNoteLow = p.grainNoteLow;
    g.grainNoteHigh = p.grainNoteHigh;
    const float w[6] = { p.grainWeightUnison,     p.grainWeightOctaveUp, p.grainWeightTwoOctavesUp,
                         p.grainWeightOctaveDown, p.grainWeightFifth,    p.grainWeightTwelfth };
    std::copy(w, w + 6, g.weights);

    if (p.grainLowCutHz != g.lowCutMemory)
    {
        g.lowCutMemory = p.grainLowCutHz;
        g.recordHighpass.set(std::max(double(p.grainLowCutHz), 5.0), 1.4142271, g.rate);
    }

    g.outputNorm = 1.0f / std::sqrt(std::max(g.density * 0.5f * g.grainLengthMs * 0.001f, 1.0f));

    const float s = float(4.0 * beatPhase - std::floor(4.0 * beatPhase));
    if (active && lastSixteenth > s)
    {
        const float u = uniformDraw(grainControlRng);
        if (u < p.grainTempoChance && g.spawnAllowed)
        {
            g.spawnGrain();
            g.spawnGrain();
        }
    }
    lastSixteenth = s;
}

// Grains never start in the 30 ms before or the 60 ms after a pick attack.
void DavodoEngine::grainOnsetMarks() noexcept
{
    auto& g = grains;
    g.markRange(std::max<int64_t>({ g.writePos - int64_t(g.rate * 0.03), g.writePos - int64_t(g.mask), 0 }), g.writePos,
                false);
    if (!g.marksBlocked)
        g.noUseUntil = std::max(g.noUseUntil, g.writePos + int64_t(g.rate * 0.06));
}

// The recorder, the spawn timer and the grains of one output sample: the guitar (levelled to
// a steady recording level), the synth and the fed-back grains are recorded; the grains join
// the dry synth while a lead note sounds and fade with the patch's release after it.
void DavodoEngine::grainStage(float x, float& L, float& R) noexcept
{
    auto& g = grains;
    const auto& p = patch;
    const float ax = std::abs(x);
    g.inputPeak = ax > g.inputPeak ? ax : g.inputPeak * g.peakPole;
    g.inputNorm += (0.3f / std::max(g.inputPeak, 0.003f) - g.inputNorm) * g.normCoef;
    const float r =
        g.inputNorm * p.grainGuitarSend * x + p.grainSynthSend * 0.5f * (L + R) + p.grainFeedback * g.feedbackSample;
    g.record(r);
    float gL = 0.0f, gR = 0.0f;
    g.play(gL, gR);
    const float target = tracker.leadNote >= 0 && tracker.sounding ? 1.0f : 0.0f;
    if (target > g.level)
        g.level += (target - g.level) * 0.0005f;
    else
        g.level += (target - g.level) * float(1.0 / (hostRate * std::max(p.grainReleaseMs, 50.0f) * 0.001));
    L = L * p.grainDry + gL * g.level * p.grainAmount;
    R = R * p.grainDry + gR * g.level * p.grainAmount;
}

} // namespace virn::dsp
