#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace virn::dsp
{

// Smallest power of two that is at least n (1 for n of 1 or less). Ring lengths are powers of
// two so that every index wraps with a mask, whatever delay a setting asks for.
inline int powerOfTwoAtLeast(long long n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// A power-of-two ring of samples with the index of the next write. Sized on the preparing thread;
// writes, reads and clears never allocate.
struct ReverbRing
{
    std::vector<float> ring;
    int writeIndex = 0;
    int mask = 0;

    // Preparing thread: zero-filled, index 0 (an existing buffer is reused when large enough).
    void allocate(int length)
    {
        ring.assign(static_cast<size_t>(length), 0.0f);
        writeIndex = 0;
        mask = length - 1;
    }
    void clear() noexcept { std::fill(ring.begin(), ring.end(), 0.0f); }
    float& operator[](int index) noexcept { return ring[static_cast<size_t>(index & mask)]; }
    float operator[](int index) const noexcept { return ring[static_cast<size_t>(index & mask)]; }
    void write(float x) noexcept
    {
        ring[static_cast<size_t>(writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }
};

// Catmull-Rom read at a fractional delay t: a whole t reads the sample written t slots before
// writeIndex, a fraction between two slots is interpolated over the four around it.
inline float cubicRingRead(const ReverbRing& r, double t) noexcept
{
    const double whole = std::floor(t);
    const float f = static_cast<float>(t - whole);
    const float w = f > 0.0f ? 1.0f - f : 0.0f;
    const int p = r.writeIndex - static_cast<int>(whole) - (f > 0.0f ? 1 : 0);
    const float a = r[p - 1], b = r[p], c = r[p + 1], e = r[p + 2];
    return ((((e - a) * 0.5f + (b - c) * 1.5f) * w + (e * -0.5f + c * 2.0f + b * -2.5f + a)) * w + (c - a) * 0.5f) * w
           + b;
}

// Fixed 32-bit linear congruential source: the same factors after every prepare.
struct SectionRandom
{
    unsigned state;
    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    }
};

// One-pole coefficient exp(-2 pi f / rate) for a corner of f Hz.
inline float cornerCoefficient(double hz, double sampleRate) noexcept
{
    return static_cast<float>(std::exp(-2.0 * 3.14159265358979323846 * hz / sampleRate));
}

// One-pole follower coefficient for a time constant of `seconds`: y += (x - y) * c.
inline float followerCoefficient(float seconds, double sampleRate) noexcept
{
    return 1.0f - std::exp(-1.0f / (static_cast<float>(sampleRate) * seconds));
}

} // namespace virn::dsp
