#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace virn::doubler
{

// One float second-order section, direct form II transposed.
struct Section
{
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
    float run(float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void clear() noexcept { s1 = s2 = 0; }
    void tidy() noexcept
    {
        if (s1 > -1e-20f && s1 < 1e-20f)
            s1 = 0;
        if (s2 > -1e-20f && s2 < 1e-20f)
            s2 = 0;
    }
    void lowPass(double rate, double hz, double q);
    void highPass(double rate, double hz, double q);
};

// 48-bit linear congruential generator; a draw is uniform in [-1, 1).
struct Random
{
    uint64_t state;
    float draw() noexcept
    {
        state = (state * 25214903917ull + 11ull) & ((1ull << 48) - 1);
        double u = static_cast<double>(state >> 16) * (1.0 / 4294967296.0);
        if (u > 0.9999999)
            u = 0.9999999;
        return static_cast<float>(2.0 * u - 1.0);
    }
};

// Power-of-two float line; read() takes the delay in samples behind the newest sample plus
// one (1 = the newest), Catmull-Rom between the four samples around it.
struct Line
{
    std::vector<float> data;
    int mask = 0, write = 0;
    void prepare(int needed);
    void clear() noexcept;
    void push(float x) noexcept
    {
        data[static_cast<size_t>(write)] = x;
        write = (write + 1) & mask;
    }
    float read(double delaySamples) const noexcept;
};

// Keeps the loudness steady as the width changes: K-weighted mid and side energies give
// the gain that makes the output as loud as at the reference width.
struct WidthNormaliser
{
    Section midK[2], sideK[2];
    double midEnergy = 0, sideEnergy = 0;
    float energyK = 0, monoK = 0;
    float D = 0;
    float lastGain = 1;
    void prepare(double rate);
    void reset() noexcept;
    float process(float mid, float side, float width, float reference, bool mono) noexcept;
};

} // namespace virn::doubler
