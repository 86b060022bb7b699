#pragma once
// Dot product of the direct convolution. The reduction order depends only on n, so every output
// sample is summed the same way whatever the block it falls in.

namespace nam::kernels
{
float dot(const float* a, const float* b, int n);
float dot_avx2(const float* a, const float* b, int n);
} // namespace nam::kernels
