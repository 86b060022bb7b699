#pragma once

#include "dsp/filters/Biquad.h"

#include <array>

namespace virn::dsp
{

// A fixed seven-section cabinet voice: low-end cut, low-mid bump, scooped middle, presence
// peak, a deep cut of the top and a steep high cut. Designed at prepare, run on the audio
// thread.
struct CabVoiceFilters
{
    std::array<Biquad, 7> sections;

    float process(float x) noexcept
    {
        double v = x;
        for (auto& s : sections)
            v = s.process(v);
        return static_cast<float>(v);
    }

    void clear() noexcept
    {
        for (auto& s : sections)
            s.reset();
    }
};

// Computes all seven sections for a rate and clears their memories.
void designCabVoiceFilters(CabVoiceFilters& filters, double sampleRate) noexcept;

} // namespace virn::dsp
