#include "engines/capture/OversamplerTables.h"

#include "dsp/convolution/ComplexFft.h"

#include "dsp/convolution/SincResampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace virn
{
namespace
{
using Complex = std::complex<double>;

// Kaiser-windowed sinc, linear phase; cutoff as a fraction of the (oversampled) rate.
std::vector<double> kaiserLowPass(int taps, double cutoff, double beta)
{
    std::vector<double> h(static_cast<size_t>(taps));
    const double centre = 0.5 * (taps - 1);
    const double i0Beta = SincResampler::besselI0(beta);
    for (int n = 0; n < taps; ++n)
    {
        const double x = n - centre;
        const double sinc = std::abs(x) < 1e-12 ? 2.0 * cutoff : std::sin(2.0 * M_PI * cutoff * x) / (M_PI * x);
        const double r = x / centre;
        const double w = SincResampler::besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
        h[static_cast<size_t>(n)] = sinc * w;
    }
    return h;
}

// Same magnitude, minimum phase: fold the real cepstrum of the log magnitude.
std::vector<double> toMinimumPhase(const std::vector<double>& h)
{
    constexpr size_t n = 1u << 17;
    std::vector<Complex> spectrum(n);
    for (size_t i = 0; i < h.size(); ++i)
        spectrum[i] = h[i];
    complexFft(spectrum, false);
    for (auto& x : spectrum)
        x = std::log(std::max(std::abs(x), 1e-14));
    complexFft(spectrum, true); // real cepstrum
    for (size_t i = 1; i < n / 2; ++i)
    {
        spectrum[i] = 2.0 * spectrum[i].real();
        spectrum[n - i] = 0.0;
    }
    spectrum[0] = spectrum[0].real();
    spectrum[n / 2] = spectrum[n / 2].real();
    complexFft(spectrum, false);
    for (auto& x : spectrum)
        x = std::exp(x);
    complexFft(spectrum, true);
    std::vector<double> out(h.size());
    for (size_t i = 0; i < h.size(); ++i)
        out[i] = spectrum[i].real();
    return out;
}

template <size_t Taps> std::array<float, Taps> design(int phases, double cutoff, double beta)
{
    auto h = toMinimumPhase(kaiserLowPass(static_cast<int>(Taps), cutoff, beta));
    // Every phase sums to exactly 1 / phases: unity gain at DC and true nulls at the
    // multiples of the base rate, where the polyphase images would land.
    for (int p = 0; p < phases; ++p)
    {
        double sum = 0.0;
        for (size_t k = static_cast<size_t>(p); k < Taps; k += static_cast<size_t>(phases))
            sum += h[k];
        const double scale = 1.0 / (phases * sum);
        for (size_t k = static_cast<size_t>(p); k < Taps; k += static_cast<size_t>(phases))
            h[k] *= scale;
    }
    std::array<float, Taps> table {};
    for (size_t i = 0; i < Taps; ++i)
        table[i] = static_cast<float>(h[i]);
    return table;
}
} // namespace

// Cutoffs sit midway in the Kaiser transition band, relative to the oversampled rate.
const float* oversamplerTable2x()
{
    static const auto table = design<kOversamplerTaps2x>(2, 0.2333, 10.0);
    return table.data();
}

const float* oversamplerTable4x()
{
    static const auto table = design<kOversamplerTaps4x>(4, 0.1112, 9.0);
    return table.data();
}

} // namespace virn
