/*
 * Turns a sample rate and block size into the buffers, filter coefficients and band weights of the
 * cab analysis. prepare does it in one pass, calling octaveBand for each bank and band and
 * loudnessWeight once per band. It allocates and overwrites state, so it must not overlap with
 * processing that uses this struct.
 */
#include "stages/cab/CabLevelAnalysis.h"

#include "dsp/delay/PowerOfTwoLine.h"

#include <algorithm>
#include <cmath>

namespace virn
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

dsp::Biquad CabLevelAnalysis::octaveBand(double rate, double centre)
{
    // The cap keeps the centre below half the sample rate: at 16 kHz the 8000 Hz band is designed
    // at 7840 Hz.
    const double w = twoPi * std::min(centre, 0.49 * rate) / rate;
    const double alpha = std::sin(w) / 2.828;
    dsp::Biquad b;
    // With b1 zero and b2 = -b0, the gain is zero at DC and at half the sample rate, and 1 at the
    // centre.
    b.b0 = alpha / (1.0 + alpha);
    b.b1 = 0.0;
    b.b2 = -alpha / (1.0 + alpha);
    b.a1 = -2.0 * std::cos(w) / (1.0 + alpha);
    b.a2 = (1.0 - alpha) / (1.0 + alpha);
    return b;
}

double CabLevelAnalysis::loudnessWeight(double f)
{
    const double shelf = f / 1681.0, hp = f / 38.0;
    const double s2 = shelf * shelf, h4 = hp * hp * hp * hp;
    // The shelf factor rises from 1 towards 2.512 (+4 dB in power) and is 1.756 at 1681 Hz; the
    // high-pass factor is 0.5 at 38 Hz and zero at f = 0.
    return (s2 * 2.51188643 + 1.0) / (s2 + 1.0) * h4 / (h4 + 1.0);
}

void CabLevelAnalysis::prepare(double rate, int blockSize)
{
    // Alignment delays: the smallest power of two, from 16, holding 6 ms and a margin.
    const int needed = int(0.006 * rate) + 8;
    for (auto& d : delays)
        d.assign(size_t(std::max(16, PowerOfTwoLine::lengthFor(needed))), 0.0f);
    // A power-of-two length lets an index wrap with a bitwise and. At 48 kHz, 288 + 8 = 296
    // samples need a length of 512 and a mask of 511.
    delayMask = int(delays[0].size()) - 1;

    const double w300 = twoPi * std::min(300.0, 0.49 * rate) / rate;
    const double alpha300 = std::sin(w300) * 1.5811388 / 2.0;
    for (auto& s : positionSections)
    {
        // 0 dB: numerator equal to denominator
        const double norm = 1.0 + alpha300;
        s = {};
        s.b0 = 1.0;
        s.b1 = s.a1 = -2.0 * std::cos(w300) / norm;
        s.b2 = s.a2 = (1.0 - alpha300) / norm;
    }
    // Unity gain to start with, and at least one element even for a block size of zero.
    for (auto& g : gains)
        g.assign(size_t(std::max(1, blockSize)), 1.0f);

    for (int bank = 0; bank < numBanks; ++bank)
        for (int band = 0; band < numBands; ++band)
        {
            bands[bank][band] = octaveBand(rate, centres[band]);
            bandPower[bank][band] = 0.0;
        }
    for (int band = 0; band < numBands; ++band)
        bandWeight[band] = loudnessWeight(centres[band]);

    // Two cascaded fourth-order Butterworth sections on each side: an 8th-order Linkwitz-Riley split.
    const double split = std::min(165.0, 0.49 * rate);
    // Each pair of Qs forms one fourth-order Butterworth filter. Running it twice puts both sides
    // 6 dB down at the split, so low and high add up to a flat level.
    const double qs[4] = { 0.5411961, 1.30656296, 0.5411961, 1.30656296 };
    for (int i = 0; i < 4; ++i)
    {
        crossoverLow[i] = {};
        crossoverHigh[i] = {};
        dsp::designLowPass(crossoverLow[i], rate, split, qs[i]);
        dsp::designHighPass(crossoverHigh[i], rate, split, qs[i]);
    }
}

} // namespace virn
