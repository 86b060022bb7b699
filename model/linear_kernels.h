#pragma once
// Dot product of the direct convolution. The reduction order depends only on n, so every output
// sample is summed the same way whatever the block it falls in. And the spectral products of the
// partitioned form: acc[k] += x[k] h[k] over count complex values, the widest loop the processor
// runs (each path is tested against the portable one).

#include <complex>

namespace nam::kernels
{
float dot(const float* a, const float* b, int n);
float dot_avx2(const float* a, const float* b, int n);

void complex_multiply_add(const std::complex<float>* x, const std::complex<float>* h, std::complex<float>* acc,
                          int count);
void complex_multiply_add_portable(const float* x, const float* h, float* acc, int count);
void complex_multiply_add_avx2(const float* x, const float* h, float* acc, int count);
void complex_multiply_add_avx512(const float* x, const float* h, float* acc, int count);
} // namespace nam::kernels
