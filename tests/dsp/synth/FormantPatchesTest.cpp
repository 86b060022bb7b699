#include "dsp/convolution/ComplexFft.h"
#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/DavodoPatches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace virn::dsp;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr double pi = 3.14159265358979323846;
constexpr int fftSize = 32768;

// A held A2 string (110 Hz, rich in harmonics) picked once and ringing slowly.
std::vector<float> heldNote(double seconds)
{
    std::vector<float> x(size_t(seconds * rate), 0.0f);
    uint32_t seed = 0x13579BDFu;
    for (size_t i = size_t(0.1 * rate); i < x.size(); ++i)
    {
        const double t = double(i) / rate - 0.1;
        double s = 0.0;
        for (int h = 1; h <= 40; ++h)
            s += std::sin(2.0 * pi * 110.0 * h * t) / h;
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const double pick = t < 0.004 ? 0.2 * double(int32_t(seed)) / 2147483648.0 : 0.0;
        x[i] = float(0.3 * std::exp(-t / 6.0) * s + pick);
    }
    return x;
}

// The power spectrum (Hann window) of the synth's last fftSize samples.
struct Spectrum
{
    std::vector<double> power;
    // Mean power over a third of an octave around a frequency.
    double around(double hz) const
    {
        const double bin = rate / fftSize;
        const int lo = int(hz / 1.1225 / bin), hi = int(hz * 1.1225 / bin) + 1;
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k)
            sum += power[(size_t)k];
        return sum / (hi - lo + 1);
    }
};

Spectrum render(DavodoEngine& e, const std::vector<float>& in)
{
    std::vector<float> out;
    std::vector<float> l(block), r(block);
    for (size_t i = 0; i + block <= in.size(); i += block)
    {
        e.process(in.data() + i, l.data(), r.data(), block);
        for (int k = 0; k < block; ++k)
            out.push_back(0.5f * (l[(size_t)k] + r[(size_t)k]));
    }
    std::vector<std::complex<double>> a(fftSize);
    const size_t start = out.size() - fftSize;
    for (int i = 0; i < fftSize; ++i)
        a[(size_t)i] = out[start + (size_t)i] * (0.5 - 0.5 * std::cos(2.0 * pi * i / fftSize));
    virn::complexFft(a, false);
    Spectrum s;
    s.power.resize(fftSize / 2);
    for (int k = 0; k < fftSize / 2; ++k)
        s.power[(size_t)k] = std::norm(a[(size_t)k]) + 1e-30;
    return s;
}

double centreHz(const StateVariableFilter& f) { return std::atan(double(f.g)) * rate / pi; }

// Each patch that uses the vowel formants, against itself with the formant stages off (same
// seeds, same input): the difference of the two spectra is what the formants do. It must be
// far from flat, and its strongest band must sit at the bank's first formant.
TEST(FormantPatches, EveryFormantPatchIsShapedAtItsFormants)
{
    const auto in = heldNote(2.0);
    for (const int index : { 2, 6, 7, 11, 12 })
    {
        SCOPED_TRACE(davodoPatches()[(size_t)index].name);
        auto with = std::make_unique<DavodoEngine>();
        auto without = std::make_unique<DavodoEngine>();
        for (auto* e : { with.get(), without.get() })
        {
            e->prepare(rate);
            e->loadPatch(index);
        }
        without->patch.formantOn = 0.0f;
        without->patch.formantMix = 0.0f;
        const auto a = render(*with, in);
        const auto b = render(*without, in);
        double highest = -1e9, lowest = 1e9, highestHz = 0.0;
        for (double hz = 200.0; hz < 5000.0; hz *= 1.26)
        {
            const double d = 10.0 * std::log10(a.around(hz) / b.around(hz));
            lowest = std::min(lowest, d);
            if (d > highest)
            {
                highest = d;
                highestHz = hz;
            }
        }
        EXPECT_GT(highest - lowest, 6.0);
        const double f1 = centreHz(with->formantBank.band[0][0]);
        EXPECT_LE(std::abs(std::log2(highestHz / f1)), 1.0 / 3.0) << highestHz << " Hz against F1 " << f1;
    }
}

} // namespace
