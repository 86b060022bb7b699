#pragma once

#include "dsp/filters/Biquad.h"

#include <cstdint>

namespace virn::dsp
{

// The VIRIVU BX tone section: BASS, MIDDLE (five-way frequency), TREBLE, three fixed shelving
// and peaking positions, and the nine-band graphic equaliser. The amp stage owns the run: it
// writes the targets, glides the current gains, re-designs sections through designSection and
// ramps their coefficients. Audio thread (reset also at prepare).
class BassAmpEq
{
public:
    static constexpr int numSections = 15;
    static constexpr float graphicHz[9] { 33, 63, 125, 250, 500, 1000, 2000, 4000, 8000 };
    static constexpr float middleHz[5] { 220, 450, 800, 1600, 3000 };

    // Every section flat, states and ramps cleared, the first full design still to come.
    void reset() noexcept;
    // Re-designs one section (0..14) from its current gain; leaves its states alone.
    void designSection(int index) noexcept;

    double sampleRate = 48000.0;
    Biquad sections[numSections];
    float targetDb[numSections] {};
    float currentDb[numSections] {};
    float inputHistory[numSections][2] {};
    double rampTarget[numSections][5] {};
    double rampStep[numSections][5] {};
    int32_t rampCountdown[numSections] {};
    float middleFreqTarget = 800.0f;
    float middleFreq = 800.0f;
    float smoothing = 0.0f;
    int32_t counter = 0;
    bool designed = false;
};

} // namespace virn::dsp
