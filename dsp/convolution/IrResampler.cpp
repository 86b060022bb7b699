#include "dsp/convolution/IrResampler.h"

#include <algorithm>
#include <cmath>

#include "dsp/filters/KaiserWindow.h"

namespace virn
{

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

    // 16 zero crossings each side of the lower rate; beta 8 keeps the stop band near -80 dB.
    constexpr double zeroCrossings = 16.0;
    constexpr double beta = 8.0;
    constexpr double pi = 3.14159265358979323846;
    const double cutoff = std::min(1.0, ratio) * 0.97;
    const double halfWidth = zeroCrossings / cutoff;
    const double windowNorm = KaiserWindow::besselI0(beta);
    const double gain = fromRate / toRate;

    std::vector<float> out(static_cast<std::size_t>(outLength), 0.0f);
    for (int j = 0; j < outLength; ++j)
    {
        const double t = static_cast<double>(j) / ratio;
        const int first = std::max(0, static_cast<int>(std::ceil(t - halfWidth)));
        const int last = std::min(length - 1, static_cast<int>(std::floor(t + halfWidth)));
        double sum = 0.0;
        for (int i = first; i <= last; ++i)
        {
            const double x = t - static_cast<double>(i);
            const double arg = pi * cutoff * x;
            const double sinc = std::abs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg;
            sum += static_cast<double>(ir[i]) * cutoff * sinc * KaiserWindow::at(x, halfWidth, beta, windowNorm);
        }
        out[static_cast<std::size_t>(j)] = static_cast<float>(sum * gain);
    }
    return out;
}

} // namespace virn
