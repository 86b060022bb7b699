/*
 * Gates the signal in place, then runs SUSTAIN on what is left. The input is cut into pieces on a
 * fixed sample grid. Inside a piece an envelope is compared with an open and a close level, and
 * the gain glides towards 1 or 0. The gain also tells the noise tracker when the gate is shut, and
 * the floor learned there lowers the close level of later pieces.
 */
#include "stages/pedals/NoiseGate.h"

#include "dsp/dynamics/GridPieces.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
constexpr int pieceLength = 64;
}

void NoiseGate::prepare(double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    env = 0.0f;
    gain = 1.0f;
    hold = 0.0f;
    power30 = 0.0f;
    open = false;
    tracker.reset(rate);
    sampleCounter = 0;
    levelsReady = false;
    sustainFade = 0.0f;
    sustain.prepare(rate);
}

// Release runs from 10 to 500 ms on a square law, and squash stretches it by up to half: release
// 0.5 gives 132.5 ms at squash 0 and 198.75 ms at 1.
float NoiseGate::releaseMs(float release, float squash) noexcept
{
    const float sq = squash < 0.01f ? 0.0f : std::min(squash, 1.0f);
    const float ms = 490.0f * release * release + 10.0f;
    return sq > 0.0f ? ms * (1.0f + 0.5f * sq) : ms;
}

void NoiseGate::process(float* x, int n, float thresh, float release, float squash, bool legacy) noexcept
{
    if (n <= 0)
        return;
    const float t = thresholdDb(thresh);
    const float rSeconds = releaseMs(release, squash) / 1000.0f;
    const float sq = squash < 0.01f ? 0.0f : std::min(squash, 1.0f);
    dsp::forEachGridPiece(sampleCounter, pieceLength, n,
                          [&](int offset, int count) { gatePiece(x + offset, count, t, rSeconds, sq); });
    sustainFadeStep(x, n, squash, release, legacy);
}

// The close level stays at least 6 dB under the open level, so the gate doesn't chatter around one
// limit. With t at -46 dB and a floor of -80 dB, it is -67 dB at sq 0 and -72 dB at sq 1; without
// a known floor it is -52 dB.
NoiseGate::PieceLevels NoiseGate::levelsFor(float t, float releaseSeconds, float sq) const noexcept
{
    PieceLevels l;
    l.open = std::pow(10.0f, t / 20.0f);
    l.close = std::pow(10.0f, (t - 6.0f) / 20.0f);
    const float floorDb = tracker.floor;
    if (dsp::NoiseFloorTracker::known(floorDb))
    {
        if (sq > 0.0f)
            l.close = std::pow(10.0f, std::min(floorDb + 13.0f - 5.0f * sq, t - 6.0f - 12.0f * sq) / 20.0f);
        else
            l.close = std::min(l.close, std::pow(10.0f, (floorDb + 13.0f) / 20.0f));
    }
    auto c = [this](double s) { return static_cast<float>(std::exp(-1.0 / (s * rate))); };
    l.envAttack = c(0.0005);
    l.envRelease = c(0.025);
    l.gainAttack = c(0.001);
    l.gainRelease = c(releaseSeconds);
    l.power = c(0.030);
    l.hold = static_cast<float>(0.03 * rate);
    return l;
}

// The levels are set where a piece of the grid starts, not where a call does: a floor learned
// inside a piece that the host's block splits would otherwise move the close level a few
// samples early, and a render at another block size would close the gate at another sample.
// Knobs that move between two calls take effect at once.
void NoiseGate::gatePiece(float* x, int n, float t, float releaseSeconds, float sq) noexcept
{
    tracker.threshold = t - 10.0f;
    if (!levelsReady || sampleCounter % pieceLength == 0 || t != levelsThreshold || releaseSeconds != levelsRelease
        || sq != levelsSquash)
    {
        levels = levelsFor(t, releaseSeconds, sq);
        levelsThreshold = t;
        levelsRelease = releaseSeconds;
        levelsSquash = sq;
        levelsReady = true;
    }
    const PieceLevels& l = levels;

    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs(x[i]);
        const float ec = a > env ? l.envAttack : l.envRelease;
        env = ec * env + (1.0f - ec) * a;
        power30 = l.power * power30 + (1.0f - l.power) * a * a;
        // Samples at or near zero are kept from the tracker, so digital silence can't pass for a
        // noise floor.
        if (a > 1e-6f)
            tracker.update(x[i], gain < 0.01f, true);
        float target;
        if (env > l.open)
        {
            hold = l.hold;
            open = true;
            target = 1.0f;
        }
        else if (env < l.close && hold <= 0.0f)
        {
            open = false;
            target = 0.0f;
        }
        else
        {
            // Reached between the two levels, or below the close level while the hold still
            // counts. The gate then finishes the way it was heading: a gain above 0.5 goes back to
            // 1, a lower one goes on to 0.
            hold -= 1.0f;
            target = gain > 0.5f ? 1.0f : 0.0f;
        }
        const float gc = target > gain ? l.gainAttack : l.gainRelease;
        gain = gc * gain + (1.0f - gc) * target;
        x[i] *= gain;
    }
}

void NoiseGate::sustainFadeStep(float* x, int n, float squash, float release, bool legacy) noexcept
{
    // The step depends on the call's length, so the fade takes the same time at any block size. An
    // exponential doesn't arrive at its end by itself, hence the snaps to 1 and 0 below.
    const float step = static_cast<float>(std::exp(-n / (0.02 * sustain.rate)));
    if (squash >= 0.01f)
    {
        lastSquash = squash;
        float end = 1.0f - (1.0f - sustainFade) * step;
        if (end > 0.999f)
            end = 1.0f;
        sustain.process(x, n, squash, release, legacy, sustainFade, end);
        sustainFade = end;
        return;
    }
    if (sustainFade <= 0.0f || sustain.inactive())
    {
        sustain.markInactive();
        sustainFade = 0.0f;
        return;
    }
    float end = sustainFade * step;
    if (end < 0.001f)
        end = 0.0f;
    // The knob already reads as 0 here, so the fade-out plays with the last squash that was in
    // use.
    sustain.process(x, n, lastSquash, release, legacy, sustainFade, end);
    sustainFade = end;
    if (sustainFade <= 0.0f)
        sustain.markInactive();
}

} // namespace virn
