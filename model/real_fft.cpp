#include "model/real_fft.h"

#include <cmath>
#include <stdexcept>

namespace nam
{
RealFft::RealFft(int n_) : n(n_), m(n_ / 2)
{
    if (n_ < 4 || (n_ & (n_ - 1)) != 0)
        throw std::invalid_argument("RealFft size must be a power of two of at least 4");
    int bits = 0;
    while ((1 << bits) < m)
        ++bits;
    bit_reverse.resize(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (k & (1 << b))
                r |= 1 << (bits - 1 - b);
        bit_reverse[static_cast<size_t>(k)] = r;
    }
    stage_cos.resize(static_cast<size_t>(std::max(m - 1, 1)));
    stage_sin.resize(stage_cos.size());
    for (int h = 1; h < m; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const double a = -M_PI * j / h;
            stage_cos[static_cast<size_t>(h - 1 + j)] = static_cast<float>(std::cos(a));
            stage_sin[static_cast<size_t>(h - 1 + j)] = static_cast<float>(std::sin(a));
        }
    post.resize(static_cast<size_t>(m + 1));
    for (int k = 0; k <= m; ++k)
    {
        const double a = -2.0 * M_PI * k / n;
        post[static_cast<size_t>(k)] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
    re.assign(static_cast<size_t>(m), 0.0f);
    im.assign(static_cast<size_t>(m), 0.0f);
}

void RealFft::transform()
{
    float* __restrict r = re.data();
    float* __restrict i = im.data();
    // Half-size 1: no twiddles.
    for (int g = 0; g < m; g += 2)
    {
        const float ar = r[g], ai = i[g], br = r[g + 1], bi = i[g + 1];
        r[g] = ar + br;
        i[g] = ai + bi;
        r[g + 1] = ar - br;
        i[g + 1] = ai - bi;
    }
    for (int h = 2; h < m; h *= 2)
    {
        const float* __restrict wc = stage_cos.data() + (h - 1);
        const float* __restrict ws = stage_sin.data() + (h - 1);
        for (int g = 0; g < m; g += 2 * h)
        {
            float* __restrict ar = r + g;
            float* __restrict ai = i + g;
            float* __restrict br = r + g + h;
            float* __restrict bi = i + g + h;
            for (int j = 0; j < h; ++j)
            {
                const float tr = br[j] * wc[j] - bi[j] * ws[j];
                const float ti = br[j] * ws[j] + bi[j] * wc[j];
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] = ar[j] + tr;
                ai[j] = ai[j] + ti;
            }
        }
    }
}

void RealFft::forward(const float* input, std::complex<float>* bins)
{
    // z[k] = x[2k] + i x[2k + 1], loaded in bit-reversed order.
    for (int k = 0; k < m; ++k)
    {
        const int s = bit_reverse[static_cast<size_t>(k)];
        re[static_cast<size_t>(k)] = input[2 * s];
        im[static_cast<size_t>(k)] = input[2 * s + 1];
    }
    transform();
    // X[k] = E[k] + W^k O[k], with E = (Z[k] + conj Z[m-k]) / 2 and O = (Z[k] - conj Z[m-k]) / 2i.
    bins[0] = {re[0] + im[0], 0.0f};
    bins[m] = {re[0] - im[0], 0.0f};
    for (int k = 1; k < m; ++k)
    {
        const float zr = re[static_cast<size_t>(k)], zi = im[static_cast<size_t>(k)];
        const float cr = re[static_cast<size_t>(m - k)], ci = -im[static_cast<size_t>(m - k)];
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        // (z - c) / 2i = (zi - ci) / 2 - i (zr - cr) / 2
        const float or_ = 0.5f * (zi - ci), oi = -0.5f * (zr - cr);
        const std::complex<float> w = post[static_cast<size_t>(k)];
        bins[k] = {er + (w.real() * or_ - w.imag() * oi), ei + (w.real() * oi + w.imag() * or_)};
    }
}

void RealFft::inverse(const std::complex<float>* bins, float* output)
{
    // E[k] = (X[k] + conj X[m-k]) / 2, O[k] = (X[k] - conj X[m-k]) conj(W^k) / 2, Z = E + i O;
    // the inverse transform runs as conj(FFT(conj Z)) / m.
    for (int k = 0; k < m; ++k)
    {
        const std::complex<float> x = bins[k];
        const std::complex<float> c = std::conj(bins[m - k]);
        const float er = 0.5f * (x.real() + c.real()), ei = 0.5f * (x.imag() + c.imag());
        const float dr = 0.5f * (x.real() - c.real()), di = 0.5f * (x.imag() - c.imag());
        const std::complex<float> w = post[static_cast<size_t>(k)];
        // O = d * conj(w)
        const float or_ = dr * w.real() + di * w.imag();
        const float oi = di * w.real() - dr * w.imag();
        // Z = E + i O = (er - oi) + i (ei + or)
        const int s = bit_reverse[static_cast<size_t>(k)];
        re[static_cast<size_t>(s)] = er - oi;
        im[static_cast<size_t>(s)] = -(ei + or_);
    }
    transform();
    const float scale = 1.0f / static_cast<float>(m);
    for (int t = 0; t < m; ++t)
    {
        output[2 * t] = re[static_cast<size_t>(t)] * scale;
        output[2 * t + 1] = -im[static_cast<size_t>(t)] * scale;
    }
}
} // namespace nam
