#pragma once

#include <cstdint>

namespace virn::dsp
{

// The synth's one random generator: a 32-bit xorshift on a state the caller keeps, so every
// seeded voice renders the same after every restart. Plain functions, any thread, real-time safe.
inline uint32_t xorshiftStep(uint32_t& s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// [0, 1) from the top 24 bits.
inline float uniformDraw(uint32_t& s) noexcept { return float(xorshiftStep(s) >> 8) * (1.0f / 16777216.0f); }

// [-1, 1) from the state read as a signed word.
inline float bipolarDraw(uint32_t& s) noexcept { return float(int32_t(xorshiftStep(s))) * (1.0f / 2147483648.0f); }

} // namespace virn::dsp
