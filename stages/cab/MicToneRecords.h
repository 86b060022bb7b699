#pragma once

#include "engines/cab/MicTone.h"

namespace virn
{

// Speaker code of a speaker choice index 1..7 (V30, EVM12L, ALNICO BLUE, G12T-75,
// GREENBACK, HERITAGE GREENBACK, LEGEND V12); -1 above 7, 0 for an index below 1.
int speakerChoiceCode(int index) noexcept;

// 4, 8 or 16 ohms from an impedance choice value (rounded half up).
int ohmsFromChoice(float value) noexcept;

} // namespace virn
