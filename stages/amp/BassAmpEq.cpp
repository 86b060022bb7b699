/*
 * Turns the current gains of the bass tone section into filter coefficients and puts the whole
 * section back to flat. reset designs through designSection, which reads sampleRate and
 * middleFreq, so both must be set before it.
 */
#include "stages/amp/BassAmpEq.h"

#include "dsp/amp/AmpVoicing.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

void BassAmpEq::designSection(int index) noexcept
{
    if (index < 0 || index >= numSections)
        return;
    const double fs = sampleRate;
    const double g = currentDb[index];
    Biquad& s = sections[index];
    switch (index)
    {
    case 0:
        designAmpLowShelf(s, fs, 60.0, g);
        break;
    case 1:
        designPeakingBiquad(s, fs, middleFreq, 0.9, g);
        break;
    case 2:
        designAmpHighShelf(s, fs, 4000.0, g);
        break;
    case 3:
        designAmpLowShelf(s, fs, 40.0, g);
        break;
    case 4:
        designPeakingBiquad(s, fs, 500.0, 0.7, g);
        break;
    case 5:
        designAmpHighShelf(s, fs, 8000.0, g);
        break;
    default:
        // Sections 6 to 14 take graphicHz[0] to graphicHz[8]. At a rate of 16000 Hz the limit
        // lowers the 8000 Hz band to 6400 Hz.
        designPeakingBiquad(s, fs, std::min(0.4 * fs, static_cast<double>(graphicHz[index - 6])), 1.4, g);
        break;
    }
}

void BassAmpEq::reset() noexcept
{
    for (int i = 0; i < numSections; ++i)
    {
        sections[i].reset();
        targetDb[i] = currentDb[i] = 0.0f;
        // The design reads currentDb, so the gain is zeroed first.
        designSection(i);
        inputHistory[i][0] = inputHistory[i][1] = 0.0f;
        rampCountdown[i] = 0;
    }
    counter = 0;
    designed = false;
}

} // namespace virn::dsp
