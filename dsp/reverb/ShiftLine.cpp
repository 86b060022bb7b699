/*
 * Shifts pitch by reading a ring at delays that move while the input is written, hiding each jump
 * of a read head under a window that is zero there. process stores the sample, advances the one
 * shared phase and derives every grain's delay and window from it. In the four-grain mode it calls
 * realign for a grain whose phase has just wrapped, before that grain is read.
 */
#include "dsp/reverb/ShiftLine.h"

#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr double pi = 3.14159265358979323846;
}

void ShiftLine::reset() noexcept
{
    ring.clear();
    ring.writeIndex = 0;
    phase = 0.0;
    grainOffset = {};
    lastPhase = { 0.0, 0.25, 0.5, 0.75 };
}

float ShiftLine::read(float delay) const noexcept
{
    const int i = static_cast<int>(delay);
    const float f = delay - static_cast<float>(i);
    const float a = ring[ring.writeIndex - i];
    const float b = ring[ring.writeIndex - i - 1];
    return a + (b - a) * f;
}

void ShiftLine::realign(int k, const std::array<double, 4>& p) noexcept
{
    // The partner is half a cycle away, at the peak of its window while grain k is silent, so it
    // serves as the reference to match.
    const int partner = (k + 2) % 4;
    const int t = static_cast<int>(static_cast<float>(p[static_cast<size_t>(partner)]) * grainSamples + 1.0f
                                   + grainOffset[static_cast<size_t>(partner)]);
    // The reference runs corrLength samples forward from the partner's delay and must end before
    // the write position. A partner at delay 1201 with length 720 leaves 481, so the search runs.
    if (t - corrLength < 2)
    {
        grainOffset[static_cast<size_t>(k)] = 0.0f;
        return;
    }
    const int u = static_cast<int>(static_cast<float>(p[static_cast<size_t>(k)]) * grainSamples + 1.0f);
    const int w = ring.writeIndex;
    double best = -1e30;
    int bestOffset = 0;
    for (int i = 0; i <= searchRange; ++i)
    {
        double cross = 0.0, energy = 0.0;
        for (int j = 0; j < corrLength; j += 2)
        {
            const double c = ring[w - u - i + j];
            const double r = ring[w - t + j];
            cross += c * r;
            energy += c * c;
        }
        // The reference energy is the same for all candidates and can be left out. In silence
        // every score is 0, and the strict comparison keeps offset 0.
        const double score = cross / std::sqrt(1e-12 + energy);
        if (score > best)
        {
            best = score;
            bestOffset = i;
        }
    }
    grainOffset[static_cast<size_t>(k)] = static_cast<float>(bestOffset);
}

float ShiftLine::process(float x) noexcept
{
    ring.write(x);
    // Ratio 2 with 2400-sample grains steps by -1/2400, so the delay shrinks by one sample per
    // sample and the ring is read at double speed.
    phase += (1.0 - static_cast<double>(ratio)) / static_cast<double>(grainSamples);
    if (phase >= 1.0)
        phase -= 1.0;
    if (phase < 0.0)
        phase += 1.0;

    if (!alignedGrains)
    {
        const float g = static_cast<float>(phase) * grainSamples;
        const float h = 0.5f * grainSamples + g;
        const float l = h < grainSamples ? h : h - grainSamples;
        const float a = read(std::max(1.0f, g + 1.0f));
        const float b = read(std::max(1.0f, l + 1.0f));
        if (sineWindows)
            return static_cast<float>(std::sin(pi * phase)) * a
                   + std::fabs(static_cast<float>(std::cos(pi * phase))) * b;
        // The weight is 0 where the first grain jumps and 1 at phase 0.5, where the second one
        // does.
        const float t = 2.0f * static_cast<float>(phase < 0.5 ? phase : 1.0 - phase);
        return t * a + (1.0f - t) * b;
    }

    std::array<double, 4> p {};
    for (size_t k = 0; k < 4; ++k)
    {
        p[k] = phase + static_cast<double>(k) / 4.0;
        if (p[k] >= 1.0)
            p[k] -= 1.0;
    }
    if (searchRange > 0)
        for (int k = 0; k < 4; ++k)
            if (std::fabs(p[static_cast<size_t>(k)] - lastPhase[static_cast<size_t>(k)]) > 0.5)
                realign(k, p);

    float sum = 0.0f;
    for (size_t k = 0; k < 4; ++k)
    {
        lastPhase[k] = p[k];
        const float d = std::max(1.0f, static_cast<float>(p[k]) * grainSamples + 1.0f + grainOffset[k]);
        const float s = static_cast<float>(std::sin(pi * p[k]));
        sum += s * s * read(d);
    }
    // Four sin^2 windows a quarter cycle apart sum to 2.
    return 0.5f * sum;
}

} // namespace virn::dsp
