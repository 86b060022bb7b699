/*
 * Compares two impulse responses at mic 2's rate and finds the whole-sample shift at which their
 * first channels correlate best. Mic 1 is resampled first if the rates differ, then the lags are
 * tried in turn and the winner has to beat lag 0 by a margin.
 */
#include "engines/cab/MicAutoAlign.h"

#include "engines/cab/IrRateChange.h"

#include <cmath>
#include <vector>

namespace virn
{

int findMicAlignLag(const juce::AudioBuffer<float>& mic1Ir, double mic1Rate, const juce::AudioBuffer<float>& mic2Ir,
                    double mic2Rate)
{
    if (mic1Ir.getNumSamples() < 1 || mic2Ir.getNumSamples() < 1 || !(mic2Rate > 0.0) || !(mic1Rate > 0.0))
        return 0;

    std::vector<float> x;
    if (std::abs(mic1Rate - mic2Rate) < 1.0)
        x.assign(mic1Ir.getReadPointer(0), mic1Ir.getReadPointer(0) + mic1Ir.getNumSamples());
    else
    {
        const int length = std::max(8, static_cast<int>(mic1Ir.getNumSamples() * mic2Rate / mic1Rate));
        x.assign((size_t)length, 0.0f);
        resampleIrInTime(mic1Ir.getReadPointer(0), mic1Ir.getNumSamples(), mic1Rate / mic2Rate, x.data(), length);
    }
    const float* y = mic2Ir.getReadPointer(0);
    const int yLength = mic2Ir.getNumSamples();
    const int n = std::min((int)x.size(), yLength);
    const int maxLag = static_cast<int>(std::round(0.001 * mic2Rate));

    // The tiny start values keep the divisor at the end above zero when an IR is silent.
    double ex = 1e-30, ey = 1e-30;
    for (int i = 0; i < n; ++i)
    {
        ex += (double)x[(size_t)i] * x[(size_t)i];
        ey += (double)y[i] * y[i];
    }

    int bestLag = 0;
    double best = -1e30, c0 = 0.0;
    for (int lag = -4; lag <= maxLag; ++lag)
    {
        double c = 0.0;
        for (int i = 0; i < n; ++i)
        {
            // A positive lag pairs x[i] with an earlier y, so mic 2 counts as delayed: at lag 3,
            // x[10] meets y[7].
            const int j = i - lag;
            if (j >= 0 && j < yLength)
                c += (double)x[(size_t)i] * y[j];
        }
        if (lag == 0)
            c0 = c;
        // Near ties go to the lag closest to 0, so silent IRs, which tie at every lag, end at 0.
        if (c > best + 1e-12 || (std::abs(c - best) <= 1e-12 && std::abs(lag) < std::abs(bestLag)))
        {
            best = c;
            bestLag = lag;
        }
    }
    return (best - c0) / std::sqrt(ex * ey) >= 0.1 ? bestLag : 0;
}

} // namespace virn
