#pragma once

#include <algorithm>
#include <array>

namespace virn::dsp
{

// The DAVODO stage's per-patch loudness trim (dB, applied as 10^(-t/20)) by patch index, so the
// patches play at about one level. One entry per patch: SPACE VOICE, VOICE OF GOD and SOLO
// VIOLIN still hold TIDE SWELL's trim, which they have always been played with; they are to be
// replaced by measured values once the synth renders. An index outside the table takes the
// nearest entry. Constant data, any thread.
inline float davodoPatchTrimDb(int index) noexcept
{
    static constexpr std::array<float, 14> trims {
        0.0f, -2.51f, -3.56f, -10.46f, -1.96f, -0.36f, 0.79f, -2.3f, -2.0f, -1.86f, -1.97f, -1.97f, -1.97f, -1.97f,
    };
    return trims[(size_t)std::clamp(index, 0, int(trims.size()) - 1)];
}

} // namespace virn::dsp
