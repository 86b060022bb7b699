#include "dsp/synth/DavodoPatchNames.h"

#include <array>

namespace virn::dsp
{

namespace
{
constexpr std::array<const char*, 14> patchNames {
    "5-17 ENGINE TEST", "STRINGS ENGINE TEST", "CHOIR ENGINE TEST", "GRANULAR ENGINE TEST", "ORCHESTRA SWELL",
    "BRASS SECTION",    "WOODWINDS",           "CINEMATIC",         "PULSAR LEAD",          "GLASS FIFTHS",
    "TIDE SWELL",       "SPACE VOICE",         "VOICE OF GOD",      "SOLO VIOLIN",
};
} // namespace

std::span<const char* const> davodoPatchNames() noexcept { return patchNames; }

} // namespace virn::dsp
