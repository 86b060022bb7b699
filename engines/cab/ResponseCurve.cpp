/*
 * Filters an impulse response with a decibel curve while holding its weighted loudness. The curve
 * is first turned into a short minimum-phase FIR by way of the cepstrum, then convolved with the
 * IR by FFT. The weighted power is measured before and after, and the ratio sets the final gain,
 * so the curve changes the tonal balance rather than the level.
 */
#include "engines/cab/ResponseCurve.h"

#include "dsp/convolution/ComplexFft.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

namespace virn
{

namespace
{

using Complex = std::complex<double>;

// Finds the smallest order whose power of two reaches size: 8192 gives 13.
int orderOf(int size)
{
    int order = 0;
    while ((1 << order) < size)
        ++order;
    return order;
}

// Starts from log magnitudes without phase, folds their cepstrum onto positive time and
// exponentiates the transform, which supplies the minimum phase belonging to that magnitude.
std::vector<double> minimumPhaseFir(double sampleRate, const std::function<double(double)>& curveDb)
{
    constexpr int N = 32768;
    constexpr int half = N / 2;
    std::vector<Complex> spectrum((size_t)N, Complex(0.0, 0.0));
    const double ln10over20 = std::log(10.0) / 20.0;
    for (int k = 0; k <= half; ++k)
    {
        // Bin 0 is asked for at 1 Hz, so a curve that takes the logarithm of frequency never sees
        // 0.
        const double f = std::max(k * sampleRate / N, 1.0);
        const double logGain = curveDb(f) * ln10over20;
        spectrum[(size_t)k] = Complex(logGain, 0.0);
        // Mirroring the gains into the upper half makes the spectrum even, which is what makes the
        // cepstrum real.
        if (k > 0 && k < half)
            spectrum[(size_t)(N - k)] = Complex(logGain, 0.0);
    }
    complexFft(spectrum, true); // real cepstrum
    for (int k = 0; k < N; ++k)
    {
        double c = spectrum[(size_t)k].real();
        // Negative time is dropped and positive time doubled to make up for it, while entries 0
        // and half have no mirror partner and stay as they are. The magnitude is thereby kept.
        if (k > 0 && k < half)
            c *= 2.0;
        else if (k > half)
            c = 0.0;
        spectrum[(size_t)k] = Complex(c, 0.0);
    }
    complexFft(spectrum, false);
    for (auto& v : spectrum)
        v = std::exp(v);
    complexFft(spectrum, true);

    const int n = std::min(static_cast<int>(std::floor(0.04 * sampleRate)), N);
    std::vector<double> fir((size_t)std::max(n, 0));
    for (int k = 0; k < n; ++k)
        fir[(size_t)k] = spectrum[(size_t)k].real();
    // The last quarter fades out on a half cosine so the cut end does not click: at 48 kHz n is
    // 1920 and the fade covers samples 1440 to 1919.
    const int t = n < 4 ? 1 : n / 4;
    for (int k = std::max(n - t, 0); k < n; ++k)
        fir[(size_t)k] *= (std::cos((k - (n - t)) * juce::MathConstants<double>::pi / t) + 1.0) / 2.0;
    return fir;
}

} // namespace

double pinkWeightedPower(const std::vector<double>& x, double sampleRate)
{
    // The transform is at least twice the input length: 10000 samples ask for 20000 and get 32768.
    int m = 2;
    const size_t want = std::max<size_t>(8192, 2 * x.size());
    while ((size_t)m < want)
        m <<= 1;
    juce::dsp::FFT fft(orderOf(m));
    std::vector<float> data((size_t)(2 * m), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
        data[i] = static_cast<float>(x[i]);
    fft.performRealOnlyForwardTransform(data.data(), true);

    double p = 0.0, w = 0.0;
    for (int k = 1; k < m / 2; ++k)
    {
        const double f = k * sampleRate / m;
        if (f < 80.0 || f > 5000.0)
            continue;
        const double re = data[(size_t)(2 * k)], im = data[(size_t)(2 * k + 1)];
        // Weighting by 1/f gives octaves about equal say, and dividing by the summed weights makes
        // the result a mean.
        p += (re * re + im * im) / f;
        w += 1.0 / f;
    }
    return w > 0.0 ? p / w : 0.0;
}

void applyResponseCurve(std::vector<double>& ir, double sampleRate, const std::function<double(double)>& curveDb)
{
    if (ir.empty())
        return;
    const std::vector<double> fir = minimumPhaseFir(sampleRate, curveDb);
    const double before = pinkWeightedPower(ir, sampleRate);

    // The size has to hold the IR plus the FIR, or the end of the convolution would wrap round
    // onto the start: 2000 + 1920 samples take 4096.
    int s = 16;
    while ((size_t)s < ir.size() + fir.size())
        s <<= 1;
    juce::dsp::FFT fft(orderOf(s));

    // Round-trip gain of this transform pair, measured rather than assumed.
    std::vector<float> probe((size_t)(2 * s), 0.0f);
    probe[0] = 1.0f;
    fft.performRealOnlyForwardTransform(probe.data());
    fft.performRealOnlyInverseTransform(probe.data());
    const double roundTrip = std::abs(probe[0]) > 1e-12 ? probe[0] : 1.0;

    std::vector<float> a((size_t)(2 * s), 0.0f), b((size_t)(2 * s), 0.0f);
    for (size_t i = 0; i < ir.size(); ++i)
        a[i] = static_cast<float>(ir[i]);
    for (size_t i = 0; i < fir.size(); ++i)
        b[i] = static_cast<float>(fir[i]);
    fft.performRealOnlyForwardTransform(a.data());
    fft.performRealOnlyForwardTransform(b.data());
    for (int k = 0; k < s; ++k)
    {
        const std::complex<float> x(a[(size_t)(2 * k)], a[(size_t)(2 * k + 1)]);
        const std::complex<float> y(b[(size_t)(2 * k)], b[(size_t)(2 * k + 1)]);
        const auto z = x * y;
        a[(size_t)(2 * k)] = z.real();
        a[(size_t)(2 * k + 1)] = z.imag();
    }
    fft.performRealOnlyInverseTransform(a.data());

    // The tail beyond the IR's own length is dropped.
    std::vector<double> result(ir.size());
    for (size_t i = 0; i < ir.size(); ++i)
        result[i] = a[i] / roundTrip;

    const double after = pinkWeightedPower(result, sampleRate);
    if (before > 1e-30 && after > 1e-30)
    {
        // Power goes with the square of amplitude, hence the root. Both measurements use equal
        // lengths, so the FFT's scaling cancels. Near-silent IRs skip this step, which would
        // otherwise divide by almost nothing.
        const double g = std::sqrt(before / after);
        for (auto& v : result)
            v *= g;
    }
    ir.swap(result);
}

} // namespace virn
