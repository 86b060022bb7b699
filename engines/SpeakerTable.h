#pragma once

#include <array>

namespace virn
{

// One speaker of the cabinet engine's speaker table. The row index is the speaker code
// that rigs, the cabinet parameters and the IR speaker lists store, so rows never move.
struct SpeakerInfo
{
    const char* name;   // display name, upper case, UTF-8
    const char* power;  // power rating as shown, e.g. "25 W"
};

inline constexpr int numSpeakers = 15;

// Constant data, present before any code runs; safe to read from any thread.
const std::array<SpeakerInfo, numSpeakers>& speakerTable() noexcept;

} // namespace virn
