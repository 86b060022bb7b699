/*
 * Sums products for the two convolution forms, choosing a vector version at run time when the
 * processor has one and a plain loop otherwise.
 */
#include "model/linear_kernels.h"

#include "model/cpu_features.h"

namespace nam::kernels
{
float dot(const float* a, const float* b, int n)
{
    if (cpu_has_avx2_fma())
        return dot_avx2(a, b, n);
    // With n = 19, two rounds fill the eight partial sums from 16 products and the tail loop adds
    // the last three.
    float s[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int l = 0; l < 8; ++l)
            s[l] += a[i + l] * b[i + l];
    float total = ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
    for (; i < n; ++i)
        total += a[i] * b[i];
    return total;
}

void complex_multiply_add_portable(const float* x, const float* h, float* acc, int count)
{
    for (int k = 0; k < count; ++k)
    {
        // (1 + 2i)(3 + 4i) adds 3 - 8 = -5 to the real part and 4 + 6 = 10 to the imaginary part.
        const float xr = x[2 * k], xi = x[2 * k + 1], hr = h[2 * k], hi = h[2 * k + 1];
        acc[2 * k] += xr * hr - xi * hi;
        acc[2 * k + 1] += xr * hi + xi * hr;
    }
}

// Complex arrays are read as float pairs, which the standard allows.
void complex_multiply_add(const std::complex<float>* x, const std::complex<float>* h, std::complex<float>* acc,
                          int count)
{
    const float* xf = reinterpret_cast<const float*>(x);
    const float* hf = reinterpret_cast<const float*>(h);
    float* af = reinterpret_cast<float*>(acc);
    // The AVX-512 loop passes its last count % 8 values to the AVX2 one, so this branch relies on
    // both instruction sets.
    if (avx512_usable())
        complex_multiply_add_avx512(xf, hf, af, count);
    else if (cpu_has_avx2_fma())
        complex_multiply_add_avx2(xf, hf, af, count);
    else
        complex_multiply_add_portable(xf, hf, af, count);
}
} // namespace nam::kernels
