#pragma once

#include <algorithm>
#include <array>

namespace virn::dsp
{

// The DAVODO stage's per-patch loudness trim (dB, applied as 10^(-t/20)) by patch index, so the
// patches play at about one level. Indices 0 to 10 are the original trims. SPACE VOICE, VOICE OF
// GOD and SOLO VIOLIN had none (they played with TIDE SWELL's -1.97); theirs are measured: the
// K-weighted loudness of each patch on a fixed plucked phrase (single notes across the neck, a
// repeated note, a two-note shape) relative to patch 0, plus 1.92 dB, the mean distance between
// the original trims and the same measurement of patches 1 to 10 (DavodoPatchTrimTest repeats
// the measurement). An index outside the table takes the nearest entry. Constant data, any thread.
inline float davodoPatchTrimDb(int index) noexcept
{
    static constexpr std::array<float, 14> trims {
        0.0f, -2.51f, -3.56f, -10.46f, -1.96f, -0.36f, 0.79f, -2.3f, -2.0f, -1.86f, -1.97f, -6.05f, 1.04f, -11.76f,
    };
    return trims[(size_t)std::clamp(index, 0, int(trims.size()) - 1)];
}

} // namespace virn::dsp
