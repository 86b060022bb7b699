/*
 * Converts a mono stream by sliding a tabulated low-pass kernel over a short input history.
 * prepare() builds the table for one pair of rates, and process() appends input, steps the read
 * position by ratio for each output, then drops the samples it has passed. fill and position carry
 * over between calls, so blocks join without a seam as long as all input fits.
 */
#include "dsp/convolution/SincResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virn
{

double SincResampler::besselI0(double z) noexcept
{
    const double half = z * 0.5;
    double term = 1.0; // (z/2)^k / k!
    double sum = 0.0;
    for (int k = 0; k < 30; ++k)
    {
        // The squares of term are the series terms. For the largest z used here, 9.5, what is left
        // out after 30 is below 1e-20.
        if (k > 0)
            term *= half / static_cast<double>(k);
        sum += term * term;
    }
    return sum;
}

void SincResampler::prepare(double inRate, double outRate, int maxBlock)
{
    ratio = inRate / outRate;
    // The cutoff is a fraction of the input's Nyquist frequency, lowered when the output rate is
    // smaller to limit aliasing: 48000 to 44100 gives 0.94 * 0.91875 = 0.864.
    const double c = 0.94 * std::min(outRate / inRate, 1.0);
    constexpr double beta = 9.5;
    const double i0Beta = besselI0(beta);

    table.assign(kTableSize, 0.0f);
    for (int k = 0; k < kTableSize; ++k)
    {
        const double x = static_cast<double>(k) / kStepsPerSample - kHalfTaps;
        const double s = std::abs(x) < 1e-9 ? c : std::sin(M_PI * c * x) / (M_PI * x);
        const double r = x / kHalfTaps;
        // The last entry lies just past x = 32, where the square root would get a negative number.
        const double w = std::abs(r) <= 1.0 ? besselI0(beta * std::sqrt(1.0 - r * r)) / i0Beta : 0.0;
        table[static_cast<size_t>(k)] = static_cast<float>(s * w);
    }

    history.assign(static_cast<size_t>(std::max(0, maxBlock)) + kHistorySlack, 0.0f);
    // Starts with 64 zeros and the read point at 32, so the output runs 32 input samples late.
    fill = kTaps;
    position = static_cast<double>(kHalfTaps);
}

// audio thread
int SincResampler::process(const float* in, int numIn, float* out, int maxOut) noexcept
{
    const int capacity = static_cast<int>(history.size());
    const int accepted = std::clamp(std::min(numIn, capacity - fill), 0, capacity);
    if (accepted > 0)
    {
        std::memcpy(history.data() + fill, in, static_cast<size_t>(accepted) * sizeof(float));
        fill += accepted;
    }

    int produced = 0;
    if (!table.empty())
    {
        const float* tab = table.data();
        const float* hist = history.data();
        while (produced < maxOut)
        {
            const int p = static_cast<int>(position);
            // The last tap reads history[p + 32], which must already be filled.
            if (p + kHalfTaps >= fill)
                break;
            const double t = position - p;
            const float* src = hist + (p - (kHalfTaps - 1));
            // Tap j reads the kernel at (j + 1 - t) * 512: one step of 512 entries per tap,
            // with the same fraction between neighbouring entries for every tap.
            const double f = (1.0 - t) * kStepsPerSample;
            // With t = 0 this is 512, and the last tap then reads entries 32768 and 32769, the
            // reason for the table's two extra entries.
            const int first = static_cast<int>(f);
            const float w = static_cast<float>(f - first);
            const float* k = tab + first;
            float acc = 0.0f;
            for (int j = 0; j < kTaps; ++j, k += kStepsPerSample)
            {
                const float weight = k[0] + (k[1] - k[0]) * w;
                acc += weight * src[j];
            }
            out[produced++] = acc;
            position += ratio;
        }
    }

    const int consumed = static_cast<int>(position);
    if (consumed > kHalfTaps)
    {
        // Keeps position at 32 or more, so the first tap's index p - 31 cannot go negative. The
        // limit to fill matters when a large ratio has stepped past the stored input.
        const int d = std::min(consumed - kHalfTaps, fill);
        std::memmove(history.data(), history.data() + d, static_cast<size_t>(fill - d) * sizeof(float));
        fill -= d;
        position -= d;
    }
    return produced;
}

} // namespace virn
