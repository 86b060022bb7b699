#pragma once

#include "dsp/delay/PowerOfTwoLine.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// The four-point Catmull-Rom reader that the modulated delays share (rotor, chorus voices,
// flanger, REDSHIFT). The read point is `delay` samples before the line's write slot, so a
// delay of 1 reads the newest sample; a whole delay reads the stored sample exactly. The
// caller keeps the delay inside the line. Pure, audio thread.
inline float catmullRom(float ym1, float y0, float y1, float y2, float t) noexcept
{
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

inline float readCubic(const float* line, int mask, int write, double delay) noexcept
{
    const double whole = std::floor(delay);
    const double frac = delay - whole;
    int base = write - static_cast<int>(whole);
    float t = 0.0f;
    if (frac > 0.0)
    {
        base -= 1;
        t = static_cast<float>(1.0 - frac);
    }
    return catmullRom(line[(base - 1) & mask], line[base & mask], line[(base + 1) & mask], line[(base + 2) & mask], t);
}

inline float readCubic(const PowerOfTwoLine& line, double delay) noexcept
{
    return readCubic(line.data.data(), line.mask, line.position, delay);
}

// Stores at the write slot and advances it. Audio thread.
inline void writeLine(PowerOfTwoLine& line, float x) noexcept
{
    line.data[static_cast<size_t>(line.position)] = x;
    line.position = (line.position + 1) & line.mask;
}

// Sizes a line for `needed` samples, allocating only when its length changes: a re-prepare
// at the prepared rate (the audio thread's switch-on resets) only clears it.
inline void sizeOrClearLine(PowerOfTwoLine& line, int needed)
{
    if (line.length() == PowerOfTwoLine::lengthFor(needed))
    {
        std::fill(line.data.begin(), line.data.end(), 0.0f);
        line.position = 0;
        return;
    }
    line.prepare(needed);
}

} // namespace virn::dsp
