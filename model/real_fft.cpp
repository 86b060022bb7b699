/*
 * Computes a real transform of n samples through a complex one of n / 2, packing even samples as
 * real and odd ones as imaginary parts. forward loads in bit-reversed order, runs transform and
 * then separates the two interleaved spectra; inverse merges them again first and uses the same
 * transform on conjugated data. Both work in the shared re and im arrays, so one object can serve
 * only one call at a time.
 */
#include "model/real_fft.h"

#include <cmath>
#include <stdexcept>

#include "model/cpu_features.h"
#include "model/real_fft_kernels.h"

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
        // With m = 8, k = 3 is binary 011 and reverses to 110, so entry 3 is 6.
        bit_reverse[static_cast<size_t>(k)] = r;
    }
    stage_cos.resize(static_cast<size_t>(std::max(m - 1, 1)));
    stage_sin.resize(stage_cos.size());
    // The passes need 1 + 2 + 4 + ... + m / 2 = m - 1 entries in total. For m = 8, half-size 4
    // occupies entries 3 to 6.
    for (int h = 1; h < m; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const double a = -M_PI * j / h;
            stage_cos[static_cast<size_t>(h) - 1 + j] = static_cast<float>(std::cos(a));
            stage_sin[static_cast<size_t>(h) - 1 + j] = static_cast<float>(std::sin(a));
        }
    post_cos.resize(static_cast<size_t>(m) + 1);
    post_sin.resize(static_cast<size_t>(m) + 1);
    for (int k = 0; k <= m; ++k)
    {
        const double a = -2.0 * M_PI * k / n;
        post_cos[static_cast<size_t>(k)] = static_cast<float>(std::cos(a));
        post_sin[static_cast<size_t>(k)] = static_cast<float>(std::sin(a));
    }
    re.assign(static_cast<size_t>(m), 0.0f);
    im.assign(static_cast<size_t>(m), 0.0f);
    // Tries the widest kernels first; if both calls fail, the Portable default stays.
    if (!use_kernels(FftKernels::Avx512))
        use_kernels(FftKernels::Avx2);
}

bool RealFft::use_kernels(FftKernels wanted)
{
    if ((wanted == FftKernels::Avx2 && !cpu_has_avx2_fma()) || (wanted == FftKernels::Avx512 && !avx512_usable()))
        return false;
    kernels = wanted;
    return true;
}

void RealFft::transform()
{
    float* r = re.data();
    float* i = im.data();
    if (kernels == FftKernels::Avx512)
    {
        // Starts at half-size 1, while the other two kernels start at 2, after the scalar loop
        // below.
        kernels::fft_passes_avx512(r, i, stage_cos.data(), stage_sin.data(), m, 1);
        return;
    }
    // Half-size 1: no twiddles.
    for (int g = 0; g < m; g += 2)
    {
        const float ar = r[g], ai = i[g], br = r[g + 1], bi = i[g + 1];
        r[g] = ar + br;
        i[g] = ai + bi;
        r[g + 1] = ar - br;
        i[g + 1] = ai - bi;
    }
    if (kernels == FftKernels::Avx2)
        kernels::fft_passes_avx2(r, i, stage_cos.data(), stage_sin.data(), m, 2);
    else
        kernels::fft_passes(r, i, stage_cos.data(), stage_sin.data(), m, 2);
}

namespace kernels
{
void fft_passes(float* re_, float* im_, const float* cos_table, const float* sin_table, int m, int first_half)
{
    for (int h = first_half; h < m; h *= 2)
    {
        const float* __restrict wc = cos_table + (h - 1);
        const float* __restrict ws = sin_table + (h - 1);
        for (int g = 0; g < m; g += 2 * h)
        {
            float* __restrict ar = re_ + g;
            float* __restrict ai = im_ + g;
            float* __restrict br = re_ + g + h;
            float* __restrict bi = im_ + g + h;
            for (int j = 0; j < h; ++j)
            {
                const float tr = br[j] * wc[j] - bi[j] * ws[j];
                const float ti = br[j] * ws[j] + bi[j] * wc[j];
                // The b half is written first, because both results need the old a value.
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] = ar[j] + tr;
                ai[j] = ai[j] + ti;
            }
        }
    }
}
} // namespace kernels

// Bins are read and written as float pairs (which std::complex<float> arrays allow), so that no
// complex value is assembled through memory.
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
    float* out = reinterpret_cast<float*>(bins);
    const float* r = re.data();
    const float* i = im.data();
    // Bins 0 and m come from Z[0] alone and are purely real. They are handled apart because the
    // loop's r[m - k] would read past the array at k = 0. For input 1, 2, 3, 4, Z[0] is 4 + 6i,
    // giving bins 10 and -2.
    out[0] = r[0] + i[0];
    out[1] = 0.0f;
    out[2 * m] = r[0] - i[0];
    out[2 * m + 1] = 0.0f;
    for (int k = 1; k < m; ++k)
    {
        const float zr = r[k], zi = i[k];
        const float cr = r[m - k], ci = -i[m - k];
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        // (z - c) / 2i = (zi - ci) / 2 - i (zr - cr) / 2
        const float or_ = 0.5f * (zi - ci), oi = -0.5f * (zr - cr);
        const float wr = post_cos[static_cast<size_t>(k)], wi = post_sin[static_cast<size_t>(k)];
        out[2 * k] = er + (wr * or_ - wi * oi);
        out[2 * k + 1] = ei + (wr * oi + wi * or_);
    }
}

void RealFft::inverse(const std::complex<float>* bins, float* output)
{
    // E[k] = (X[k] + conj X[m-k]) / 2, O[k] = (X[k] - conj X[m-k]) conj(W^k) / 2, Z = E + i O;
    // the inverse transform runs as conj(FFT(conj Z)) / m.
    const float* in = reinterpret_cast<const float*>(bins);
    // k = 0 pairs bin 0 with bin m, so all m + 1 bins are read although only m values are stored.
    // Bins 10, -2 + 2i, -2 give back 1, 2, 3, 4.
    for (int k = 0; k < m; ++k)
    {
        const float xr = in[2 * k], xi = in[2 * k + 1];
        const float cr = in[2 * (m - k)], ci = -in[2 * (m - k) + 1];
        const float er = 0.5f * (xr + cr), ei = 0.5f * (xi + ci);
        const float dr = 0.5f * (xr - cr), di = 0.5f * (xi - ci);
        const float wr = post_cos[static_cast<size_t>(k)], wi = post_sin[static_cast<size_t>(k)];
        // O = d * conj(w)
        const float or_ = dr * wr + di * wi;
        const float oi = di * wr - dr * wi;
        // Z = E + i O = (er - oi) + i (ei + or), stored conjugated
        const int s = bit_reverse[static_cast<size_t>(k)];
        // Storing at the reversed index equals forward's loading from it, since bit reversal is
        // its own inverse.
        re[static_cast<size_t>(s)] = er - oi;
        im[static_cast<size_t>(s)] = -(ei + or_);
    }
    transform();
    // Together with the halves taken in E and O, 1 / m makes the overall scale 1 / n.
    const float scale = 1.0f / static_cast<float>(m);
    for (int t = 0; t < m; ++t)
    {
        output[2 * t] = re[static_cast<size_t>(t)] * scale;
        // The minus sign undoes the conjugation made when the values were stored.
        output[2 * t + 1] = -im[static_cast<size_t>(t)] * scale;
    }
}
} // namespace nam
