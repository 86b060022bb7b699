#pragma once

#include <array>
#include <cstdint>

namespace virn
{

// The pedal order as the audio thread reads it: board position p holds its pedal code in
// bits 4p..4p+3. Codes 0 hz, 1 nc, 2 pu, 3 qu, 4 ec, 5 or, 6 cp, 7..10 pc0..pc3, 11 rs, 12 fz;
// 13..15 leave the position empty. Pure, any thread.
namespace pedalOrderWord
{
inline constexpr int positions = 13;

enum Code : int
{
    horizon = 0,
    neutron = 1,
    pulsar = 2,
    virivu = 3,
    crescent = 4,
    orbit = 5,
    cepheid = 6,
    firstCapture = 7,
    lastCapture = 10,
    redshift = 11,
    fuzz = 12
};

constexpr int codeAt(std::uint64_t word, int position) noexcept
{
    return static_cast<int>((word >> (4 * position)) & 0xFu);
}

constexpr std::uint64_t pack(const std::array<int, positions>& codes) noexcept
{
    std::uint64_t w = 0;
    for (int p = 0; p < positions; ++p)
        w |= static_cast<std::uint64_t>(codes[static_cast<size_t>(p)] & 0xF) << (4 * p);
    return w;
}

// REDSHIFT and the fuzz first, then codes 0..10.
inline constexpr std::uint64_t defaultWord = pack({ 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
} // namespace pedalOrderWord

} // namespace virn
