/*
 * Holds the speaker rows as compile-time constants and hands them out by reference. The reference
 * stays valid for the whole run, and a caller indexes it with a speaker code from 0 to 14.
 */
#include "engines/SpeakerTable.h"

namespace virn
{

namespace
{
constexpr std::array<SpeakerInfo, numSpeakers> speakers {{
    { "GREENBACK", "25 W" },
    { "V30", "60 W" },
    { "CREAMBACK", "65 W" },
    { "G12T-75", "75 W" },
    { "G12H", "30 W" },
    { "ALNICO BLUE", "15 W" },
    { "AMERICAN C12", "50 W" },
    { "EVM12L", "200 W" },
    { "G12K-100", "100 W" },
    { "DV-77", "80 W" },
    { "ROCKDRIVER JR", "30 W" },
    { "HERITAGE GREENBACK", "20 W" },
    { "BLACKJACK", "30 W" },
    { "LEGEND V12", "120 W" },
    { "MAN O WAR", "120 W" },
}};
} // namespace

const std::array<SpeakerInfo, numSpeakers>& speakerTable() noexcept
{
    return speakers;
}

} // namespace virn
