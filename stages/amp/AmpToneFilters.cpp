/*
 * Designs the fixed tone filters of the built-in amps for one sample rate. prepare gives both
 * channels identical designs, clears their filter states and puts the remembered gains and level
 * back to -1, the value they are constructed with, so nothing of an earlier run carries over.
 */
#include "stages/amp/AmpToneFilters.h"

#include <algorithm>
#include <cmath>

namespace virn
{

namespace
{
// Cookbook high shelf with its shelf Q, A = 10^(gain dB / 40).
dsp::Biquad highShelf(double rate, double frequency, double shelfQ, double gainDb)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    // Holding the corner at 0.49 of the rate keeps w below pi, where sin(w) and with it the Q term
    // would vanish. A 6500 Hz corner at a rate of 8000 Hz is designed at 3920 Hz.
    const double w = 6.283185307179586476925286766559 * std::min(frequency, 0.49 * rate) / rate;
    const double cw = std::cos(w), k = 2.0 * std::sqrt(a) * std::sin(w) / (2.0 * shelfQ);
    const double a0 = (a + 1.0) - (a - 1.0) * cw + k;
    dsp::Biquad s;
    s.b0 = a * ((a + 1.0) + (a - 1.0) * cw + k) / a0;
    s.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cw) / a0;
    s.b2 = a * ((a + 1.0) + (a - 1.0) * cw - k) / a0;
    s.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cw) / a0;
    s.a2 = ((a + 1.0) - (a - 1.0) * cw - k) / a0;
    return s;
}
} // namespace

void AmpToneFilters::prepare(double rate)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        dsp::designHighPass(inputHighPass[ch], rate, 70.0, 0.7);
        dsp::designHighPass(inputHighPassLow[ch], rate, 35.0, 0.7071);
        brightShelf[ch] = highShelf(rate, 1800.0, 0.6173, 12.0);
        dsp::designPeakingBiquad(presencePeak[ch], rate, 2600.0, 0.9, 3.5);
        darkShelf[ch] = highShelf(rate, 6500.0, 0.5898, -3.5);
        for (auto* s :
             { &inputHighPass[ch], &inputHighPassLow[ch], &brightShelf[ch], &presencePeak[ch], &darkShelf[ch] })
            s->clearState();
    }
    enabled = true;
    gainMemory[0] = gainMemory[1] = -1.0f;
    levelMemory = -1.0f;
}

} // namespace virn
