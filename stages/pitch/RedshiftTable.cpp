/*
 * Fills the interpolation rows and sets up a cleared history and four spans; only the spans depend
 * on the sample rate.
 */
#include "stages/pitch/RedshiftTable.h"

#include "dsp/filters/KaiserWindow.h"

namespace virn
{

void RedshiftTable::prepare(double rate)
{
    constexpr double pi = 3.14159265358979323846;
    for (int k = 0; k < numPhases; ++k)
    {
        // Phases run from 0 to 1 inclusive, so the last row is the first moved one tap later,
        // centred on tap 12 instead of 11.
        const double phase = double(k) / 64.0;
        double row[numTaps];
        double sum = 0.0;
        for (int j = 0; j < numTaps; ++j)
        {
            const double x = double(j) - 11.0 - phase;
            const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(pi * x) / (pi * x);
            row[j] = sinc * KaiserWindow::at(x, 12.5, 9.0, 1093.5883545113745);
            sum += row[j];
        }
        for (int j = 0; j < numTaps; ++j)
            taps[k][j] = float(row[j] / sum);
    }
    history.assign(8192, 0.0f);
    spans[0] = int(0.001 * rate);
    spans[1] = int(0.004 * rate);
    spans[2] = int(0.003 * rate);
    spans[3] = int(0.006 * rate);
}

} // namespace virn
