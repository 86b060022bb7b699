/*
 * Scatters short, windowed grains read from the recent past of an incoming signal, at varied
 * pitch, direction and pan. record filters each sample into a ring, moves the playhead and starts
 * grains when the countdown runs out; play mixes the active ones. Positions are absolute sample
 * counts, masked only on access to the ring, so ages and ranges compare directly. A flag per block
 * tells which audio grains may use. prepare must come first, since it sizes the ring, flags and
 * window that the others index.
 */
#include "dsp/synth/GrainCloud.h"

#include "dsp/synth/DavodoRandom.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr double pi = 3.14159265358979323846;
}

void GrainCloud::prepare(double sampleRate)
{
    rate = sampleRate;
    // Eight seconds rounded up to a power of two so that a mask can replace the modulo: at 48 kHz,
    // 384000 becomes 524288. The flag count must be a power of two as well, because it is masked
    // the same way.
    const double wanted = std::max(1.0, std::trunc(8.0 * sampleRate));
    size_t size = 1;
    while (double(size) < wanted && size < (size_t(1) << 30))
        size <<= 1;
    ring.assign(size, 0.0f);
    mask = uint32_t(size - 1);
    marks.assign(std::max<size_t>(1, size / blockSize), 0);

    window.resize(windowLength);
    for (int k = 0; k <= 2048; ++k)
        window[(size_t)k] = float(0.5 - 0.5 * std::cos(2.0 * pi * k / 2048.0));
    // Guard entry: play interpolates between an index of up to 2048 and the one after it.
    window[2049] = window[2048];

    lowCutMemory = -1.0f;
    if (lowCutHz != -1.0f)
    {
        lowCutMemory = lowCutHz;
        recordHighpass.set(lowCutHz, 1.4142271, sampleRate);
    }
    const double top = std::min(0.48 * sampleRate, 6000.0);
    recordLow1.set(top, 1.8518518, sampleRate);
    recordLow2.set(top, 0.76335883, sampleRate);
    // Per-sample decay with an 8 ms time constant; a released grain falls below the 0.0001 cut-off
    // in play after about 74 ms.
    releaseFactor = float(std::exp(-1.0 / (0.008 * sampleRate)));
}

// Keeps the buffers and filter settings but returns positions, grains and filter states to the
// start. The fixed seed makes the random choices repeat from here.
void GrainCloud::reset() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0f);
    std::fill(marks.begin(), marks.end(), uint8_t(0));
    writePos = oldestUsable = noUseUntil = blockedSince = 0;
    marksBlocked = false;
    playhead = 0.0;
    spawnCountdown = 0.0;
    for (auto& g : grains)
        g.active = false;
    recordHighpass.clear();
    recordLow1.clear();
    recordLow2.clear();
    chordMask = 0;
    note = -1;
    rng = 0x3C6EF372u;
}

void GrainCloud::markBlock(int64_t position, bool usable) noexcept
{
    if (marks.empty() || position < 0)
        return;
    marks[size_t(position / blockSize) & (marks.size() - 1)] = usable ? 1 : 0;
}

// Both ends are inclusive and whole blocks are flagged, so a range that only touches a block
// changes all of it.
void GrainCloud::markRange(int64_t from, int64_t to, bool usable) noexcept
{
    if (marks.empty() || to < from)
        return;
    const int64_t first = std::max<int64_t>(from, 0) / blockSize, last = to / blockSize;
    // More blocks than the ring holds would only revisit the same flags.
    const int64_t span = std::min<int64_t>(last - first, int64_t(marks.size()) - 1);
    for (int64_t b = last - span; b <= last; ++b)
        marks[size_t(b) & (marks.size() - 1)] = usable ? 1 : 0;
}

// A single unusable block rejects the whole inclusive range, as does a start before the first
// recorded sample.
bool GrainCloud::rangeUsable(int64_t from, int64_t to) const noexcept
{
    if (marks.empty() || from < 0 || to < from)
        return false;
    for (int64_t b = from / blockSize; b <= to / blockSize; ++b)
        if (marks[size_t(b) & (marks.size() - 1)] == 0)
            return false;
    return true;
}

// Stale grains are faded by play rather than cut, which would click. origin is the lowest position
// a grain reads, whichever way it runs.
void GrainCloud::releaseStaleGrains() noexcept
{
    for (auto& g : grains)
        if (g.active && g.origin < oldestUsable)
            g.releasing = true;
}

// Fifths and twelfths must sound against what the guitar holds, so the rule is: the shifted
// pitch class belongs to the accepted chord, or the chord is the played note alone (a single
// note or an octave shape, where an added fifth clashes with nothing). Without a played note
// there is nothing to measure the interval from, and only octaves pass.
bool GrainCloud::intervalAllowed(int interval) const noexcept
{
    // Outside the grain note range only the unshifted interval passes.
    if (note >= 0 && (float(note + interval) < grainNoteLow || float(note + interval) > grainNoteHigh))
        return interval == 0;
    if (interval % 12 == 0)
        return true;
    if (chordMask == 0 || note < 0)
        return false;
    // Note 40 with interval 7 gives pitch class 11, so it passes if bit 11 is set, or if the mask
    // holds nothing but class 4, the note's own. The second modulo keeps negative sums within 0 to
    // 11.
    const int shifted = ((note + interval) % 12 + 12) % 12;
    if ((chordMask >> shifted) & 1u)
        return true;
    return chordMask == (1u << (note % 12));
}

// Starts at most one grain, and none if every slot is busy or no usable stretch of audio is found.
// Each random draw advances the shared generator, so reordering the draws changes every later
// grain.
void GrainCloud::spawnGrain() noexcept
{
    Grain* slot = nullptr;
    for (auto& g : grains)
        if (!g.active)
        {
            slot = &g;
            break;
        }
    if (slot == nullptr)
        return;

    // Interval by weight among those that fit.
    bool takesPart[6] {};
    float total = 0.0f;
    for (int i = 0; i < 6; ++i)
    {
        const int iv = intervals[i];
        if (weights[i] <= 0.0f)
            continue;
        bool fits = true;
        if (iv == 12 || iv == 24 || iv == -12)
            fits = note < 0 || (grainNoteLow <= float(note + iv) && float(note + iv) <= grainNoteHigh);
        else if (iv == 7 || iv == 19)
            fits = intervalAllowed(iv);
        takesPart[i] = fits;
        if (fits)
            total += weights[i];
    }
    int interval = 0;
    if (total > 0.0f)
    {
        // The draw walks through the weights: for 1 and 3 with a draw of 0.5, x starts at 2, drops
        // to 1, then to -2, and picks the second. If nothing fits, the interval stays 0.
        float x = total * uniformDraw(rng);
        for (int i = 0; i < 6; ++i)
            if (takesPart[i])
            {
                x -= weights[i];
                if (x <= 0.0f)
                {
                    interval = intervals[i];
                    break;
                }
            }
    }

    double ratio = std::exp2(double(bipolarDraw(rng)) * grainDetuneCents / 1200.0 + interval / 12.0);
    bool backwards = uniformDraw(rng) < grainReverseChance;
    const float j = bipolarDraw(rng);
    const double minLen = std::max(grainMinLengthMs, 15.0f) * 0.001 * rate;
    const double len = (1.0 + j * grainLengthJitter) * grainLengthMs * 0.001 * rate;
    double L = len > 2.0 * rate ? 2.0 * rate : std::max(minLen, len);

    // The grain must fit between the oldest usable audio and the write position; nothing older
    // than what the ring still holds is ever usable, however long a chord has been kept.
    const int64_t oldest = std::max<int64_t>(oldestUsable, writePos - int64_t(mask) + blockSize);
    const double avail = double(writePos - 4 - oldest);
    // A backward grain needs its full span of past audio. A forward one needs only what it gains
    // on the recorder: at ratio 2 and 4800 samples, a lead of 4800; at ratio 1 or below, none.
    const double need = backwards ? ratio * L : std::max((ratio - 1.0) * L, 0.0);
    if (need > avail)
    {
        // The need grows in proportion to the length, so this scaling uses exactly what is
        // available: 2400 of 4800 needed halves the grain. If that would be too short, a forward
        // grain without interval, at ratio 1 or below, takes its place.
        const double shortened = avail * L / std::max(need, 1.0);
        if (shortened >= minLen)
            L = shortened;
        else
        {
            backwards = false;
            ratio = std::exp2(double(bipolarDraw(rng)) * grainDetuneCents / 1200.0);
            if (ratio > 1.0)
                ratio = 1.0 / ratio;
        }
    }

    const double span = ratio * L;
    // Limits for the start position: a backward grain must begin a full span above the oldest
    // audio, a forward one far enough back not to overtake the writer.
    const double lo = backwards ? double(oldest) + span : double(oldest);
    const double hi = double(writePos - 4) - (backwards ? 0.0 : std::max((ratio - 1.0) * L, 0.0));
    if (lo > hi)
        return;

    double start = 0.0;
    bool found = false;
    // Three random positions at or behind the playhead are tried, each clamped to the limits,
    // before the grain is given up.
    for (int attempt = 0; attempt < 3 && !found; ++attempt)
    {
        const double p = playhead - double(uniformDraw(rng)) * grainPositionSpreadMs * 0.001 * rate;
        start = p > hi ? hi : std::max(lo, p);
        // Blocks not yet recorded still hold the flags of a ring cycle ago, which say nothing
        // about the audio to come; a grain that reads no faster than the recorder only needs
        // what is already recorded to be usable.
        const double a = backwards ? start - span : start;
        const double b = std::min(backwards ? start : start + span, double(writePos - 1));
        found = rangeUsable(int64_t(std::floor(a)), int64_t(std::floor(b)));
    }
    if (!found)
        return;

    // Equal-power pan: 0 is left, 1 is right, and 0.5 gives both sides about 0.707.
    const float v = 0.5f + 0.5f * grainStereoSpread * bipolarDraw(rng);
    const float angle = v > 1.0f ? float(pi / 2.0) : std::max(v, 0.0f) * float(pi / 2.0);

    auto& g = *slot;
    g.active = true;
    g.releasing = false;
    g.releaseGain = 1.0f;
    g.age = 0;
    g.readPos = start;
    g.step = float(backwards ? -ratio : ratio);
    g.length = std::max(int(L), 2);
    g.windowStep = 1.0f / float(g.length);
    g.origin = int64_t(backwards ? start - span : start);
    g.gainLeft = std::cos(angle);
    g.gainRight = std::sin(angle);
}

void GrainCloud::record(float r) noexcept
{
    const float h = recordHighpass.process(r).high;
    const float v = recordLow2.process(recordLow1.process(h).low).low;
    ring[size_t(writePos) & mask] = v;
    // The flag is renewed as writing enters each 256-sample step, replacing the one left from the
    // previous pass of the ring.
    if ((writePos & 255) == 0)
        markBlock(writePos, writePos >= noUseUntil);
    const int64_t p = writePos++;

    // The playhead stays at least three samples behind the newest one and about a second above the
    // oldest the ring holds, so its surroundings are not overwritten while grains read them.
    playhead = std::min(playhead + double(playheadSpeed), double(p - 3));
    const double floor = double(int64_t(rate) + p - int64_t(mask) + 1);
    if (playhead < floor)
        playhead = floor;

    spawnCountdown -= 1.0;
    // The countdown keeps falling while spawning is barred, so a grain is tried as soon as it is
    // allowed again.
    if (spawnCountdown <= 0.0 && spawnAllowed)
    {
        spawnGrain();
        const double r2 = bipolarDraw(rng);
        // At 48 kHz, density 10 without jitter gives 4800 samples. The floors stop a division by
        // zero and keep attempts at least 1 ms apart.
        spawnCountdown = std::max(rate / std::max(double(density), 0.2) * (1.0 + spawnJitter * r2), rate * 0.001);
    }
}

void GrainCloud::play(float& left, float& right) noexcept
{
    float gL = 0.0f, gR = 0.0f;
    for (auto& g : grains)
    {
        if (!g.active)
            continue;
        // Maps the age to the 2048-step window, so a grain fades in from zero and out again
        // whatever its length.
        const float wi = float(g.age) * g.windowStep * 2048.0f;
        const int wn = std::min(int(wi), 2048);
        float w = window[(size_t)wn] + (window[(size_t)wn + 1] - window[(size_t)wn]) * (wi - float(wn));
        if (g.releasing)
        {
            g.releaseGain *= releaseFactor;
            w *= g.releaseGain;
        }
        const double fl = std::floor(g.readPos);
        const auto i = int64_t(fl);
        const float t = float(g.readPos - fl);
        const float x0 = ring[size_t(i - 1) & mask], x1 = ring[size_t(i) & mask];
        const float x2 = ring[size_t(i + 1) & mask], x3 = ring[size_t(i + 2) & mask];
        // Cubic through four neighbours that meets x1 at t = 0 and x2 at t = 1, which keeps
        // pitch-shifted reads smooth.
        const float s = (((x3 - x0) * 0.5f + (x1 - x2) * 1.5f) * t + (x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3)) * t * t
                        + (x2 - x0) * 0.5f * t + x1;
        gL += s * w * g.gainLeft;
        gR += s * w * g.gainRight;
        g.readPos += double(g.step);
        ++g.age;
        if (g.age >= g.length || g.releaseGain < 0.0001f)
            g.active = false;
    }
    gL *= outputNorm;
    gR *= outputNorm;
    // The mono feedback is soft-limited by a rational tanh approximation. At the clamp of 3 it
    // gives 3 * 36 / 108 = 1, so it stays within -1 to 1, while the stereo output is not limited.
    const float m = std::clamp(0.5f * (gL + gR), -3.0f, 3.0f);
    feedbackSample = m * (m * m + 27.0f) / (9.0f * m * m + 27.0f);
    left = gL;
    right = gR;
}

} // namespace virn::dsp
