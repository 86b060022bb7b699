#include "dsp/convolution/IrResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "dsp/filters/KaiserWindow.h"

namespace virn
{

namespace
{
// 16 zero crossings each side of the lower rate; beta 8 keeps the stop band near -80 dB.
constexpr double zeroCrossings = 16.0;
constexpr double beta = 8.0;
constexpr double pi = 3.14159265358979323846;

struct Kernel
{
    double cutoff = 1.0;
    double halfWidth = 1.0;
    double windowNorm = 1.0;

    double at(double x) const
    {
        const double arg = pi * cutoff * x;
        const double sinc = std::abs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg;
        return cutoff * sinc * KaiserWindow::at(x, halfWidth, beta, windowNorm);
    }
};

// Output sample j sits at t = j / ratio on the input. With whole rates, ratio = p / q in lowest
// terms, and t for j = m p + r is m q + r q / p: the p phases repeat along the IR with the same
// kernel values, which are worked out once instead of a sine and a Bessel series for every tap
// of every output sample (a cabinet IR took 5-10 ms at each change of the host's rate).
bool wholeRates(double fromRate, double toRate, std::int64_t& p, std::int64_t& q)
{
    if (fromRate > 1e9 || toRate > 1e9 || fromRate != std::floor(fromRate) || toRate != std::floor(toRate))
        return false;
    const auto from = static_cast<std::int64_t>(fromRate);
    const auto to = static_cast<std::int64_t>(toRate);
    const std::int64_t g = std::gcd(from, to);
    p = to / g;
    q = from / g;
    return true;
}
} // namespace

std::vector<float> resampleIr(const float* ir, int length, double fromRate, double toRate, int maxLength)
{
    if (ir == nullptr || length <= 0 || !(fromRate > 0.0) || !(toRate > 0.0) || !std::isfinite(fromRate)
        || !std::isfinite(toRate))
        return {};
    const double ratio = toRate / fromRate;
    const double wanted = std::max(1.0, std::round(static_cast<double>(length) * ratio));
    if (!(wanted <= static_cast<double>(maxLength)))
        return {};
    const int outLength = static_cast<int>(wanted);
    if (ratio == 1.0)
        return std::vector<float>(ir, ir + length);

    Kernel kernel;
    kernel.cutoff = std::min(1.0, ratio) * 0.97;
    kernel.halfWidth = zeroCrossings / kernel.cutoff;
    kernel.windowNorm = KaiserWindow::besselI0(beta);
    const double gain = fromRate / toRate;
    const int span = static_cast<int>(2.0 * kernel.halfWidth) + 2;

    std::vector<float> out(static_cast<std::size_t>(outLength), 0.0f);
    std::int64_t p = 0, q = 0;
    // The table stays small (2 MB at most): rates whose phases would need more take the taps one
    // by one, as every rate did before.
    if (wholeRates(fromRate, toRate, p, q) && p <= outLength && p * span <= (std::int64_t(1) << 18))
    {
        // Per phase r: its first tap offset and the kernel over the taps from there.
        std::vector<int> firstTap(static_cast<std::size_t>(p));
        std::vector<double> taps(static_cast<std::size_t>(p * span), 0.0);
        for (std::int64_t r = 0; r < p; ++r)
        {
            const double t = static_cast<double>(r * q) / static_cast<double>(p);
            const int first = static_cast<int>(std::ceil(t - kernel.halfWidth));
            firstTap[static_cast<std::size_t>(r)] = first;
            for (int k = 0; k < span; ++k)
                taps[static_cast<std::size_t>(r * span + k)] = kernel.at(t - static_cast<double>(first + k));
        }
        for (int j = 0; j < outLength; ++j)
        {
            const std::int64_t m = j / p;
            const std::int64_t r = j % p;
            const std::int64_t base = m * q + firstTap[static_cast<std::size_t>(r)];
            const double* w = taps.data() + r * span;
            const int kFrom = static_cast<int>(std::max<std::int64_t>(0, -base));
            const int kTo = static_cast<int>(std::min<std::int64_t>(span, std::int64_t(length) - base));
            double sum = 0.0;
            for (int k = kFrom; k < kTo; ++k)
                sum += static_cast<double>(ir[base + k]) * w[k];
            out[static_cast<std::size_t>(j)] = static_cast<float>(sum * gain);
        }
        return out;
    }

    for (int j = 0; j < outLength; ++j)
    {
        const double t = static_cast<double>(j) / ratio;
        const int first = std::max(0, static_cast<int>(std::ceil(t - kernel.halfWidth)));
        const int last = std::min(length - 1, static_cast<int>(std::floor(t + kernel.halfWidth)));
        double sum = 0.0;
        for (int i = first; i <= last; ++i)
            sum += static_cast<double>(ir[i]) * kernel.at(t - static_cast<double>(i));
        out[static_cast<std::size_t>(j)] = static_cast<float>(sum * gain);
    }
    return out;
}

} // namespace virn
