#pragma once

#include "dsp/filters/Biquad.h"

#include <array>
#include <cstddef>

namespace virn::dsp
{

// The fixed voicing curve of some factory rigs: low shelf, four peaks and a high shelf,
// and for one entry eight further peaks.
struct RigVoicingEq
{
    std::array<Biquad, 14> sections;

    float process(float x, int count) noexcept
    {
        double v = x;
        for (int i = 0; i < count; ++i)
            v = sections[static_cast<std::size_t>(i)].process(v);
        return static_cast<float>(v);
    }

    void clear() noexcept
    {
        for (auto& s : sections)
            s.reset();
    }
};

inline constexpr int rigVoicingEntries = 20;

// Name of voicing entry 1..20; empty for any other index.
const char* rigVoicingName(int index) noexcept;

// Sections per sample for an entry: 14 for the one with extra sections, else 6.
int rigVoicingSectionCount(int index) noexcept;

// Rewrites all 14 sections for entry `index` (0 or above 20: identity) and clears them.
void designRigVoicingEq(RigVoicingEq& eq, double sampleRate, unsigned index) noexcept;

} // namespace virn::dsp
