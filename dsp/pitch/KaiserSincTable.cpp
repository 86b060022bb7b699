/*
 * Tabulates windowed-sinc weights once in build, then interpolates a power-of-two ring with them
 * in read, which gives silence until build has run.
 */
#include "dsp/pitch/KaiserSincTable.h"

#include "dsp/filters/KaiserWindow.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

void KaiserSincTable::build() noexcept
{
    const double pi = 3.14159265358979323846;
    for (int j = 0; j < phases; ++j)
    {
        double row[taps];
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            // Row 64 is row 0 moved by one tap, so a blend from row 63 runs smoothly into the next
            // whole sample.
            const double x = double(k - 11) - double(j) / 64.0;
            const double sinc = std::abs(x) < 1e-9 ? 1.0 : std::sin(pi * x) / (pi * x);
            row[k] = sinc * KaiserWindow::at(x, 12.5, 9.0, 1093.5883545113745);
            sum += row[k];
        }
        for (int k = 0; k < taps; ++k)
            t[j][k] = static_cast<float>(row[k] / sum);
    }
}

float KaiserSincTable::read(const float* ring, int mask, double position) const noexcept
{
    const double whole = std::floor(position);
    const int i = static_cast<int>(static_cast<long long>(whole) & mask);
    const double phi = (position - whole) * 64.0;
    // A tiny negative position can round the fraction up to 1 and phi to 64; the clamp keeps b + 1
    // within the table.
    const int b = std::min(static_cast<int>(phi), 63);
    float y0 = 0.0f, y1 = 0.0f;
    for (int k = 0; k < taps; ++k)
    {
        // Position 100.5 uses row 32 on samples 89 to 112, so the 12 samples after the whole
        // position must already be written.
        const float s = ring[(i - 11 + k) & mask];
        y0 += t[b][k] * s;
        y1 += t[b + 1][k] * s;
    }
    return y0 + static_cast<float>(phi - b) * (y1 - y0);
}

} // namespace virn::dsp
