/*
 * Turns a speaker index and an impedance choice into fixed codes and ohms.
 */
#include "stages/cab/MicToneRecords.h"

#include <cmath>

namespace virn
{

int speakerChoiceCode(int index) noexcept
{
    static constexpr int codes[] = { 1, 7, 5, 3, 0, 11, 13 };
    if (index < 1)
        return 0;
    return index <= 7 ? codes[index - 1] : -1;
}

int ohmsFromChoice(float v) noexcept
{
    // 1.49 gives 1 (8 ohms), 1.5 gives 2 (16).
    const int i = int(std::floor(double(v) + 0.5));
    return i < 1 ? 4 : (i == 1 ? 8 : 16);
}

} // namespace virn
