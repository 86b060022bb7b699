#pragma once
// Inner loops of the convolution layers. Each output value is accumulated in one fixed order
// (input channel by input channel), independent of the number of frames, so results never
// depend on how a stream is cut into blocks.

namespace nam::kernels
{
// out(:, j) += W * x(:, j) for j < n. W is rows x cols column-major; x column j starts at
// x + j * x_stride; out is rows x n contiguous.
void accumulate_dense(float* out, const float* w, const float* x, int rows, int cols, int n, int x_stride);
// out(c, j) += w[c] * x(c, j); out and x both rows x n, x with column stride x_stride.
void accumulate_depthwise(float* out, const float* w, const float* x, int rows, int n, int x_stride);
// out(:, j) += b for j < n.
void add_bias(float* out, const float* b, int rows, int n);

// Bodies compiled for AVX2 and FMA; only after cpu_has_avx2_fma().
void accumulate_dense_avx2(float* out, const float* w, const float* x, int rows, int cols, int n, int x_stride);
void accumulate_depthwise_avx2(float* out, const float* w, const float* x, int rows, int n, int x_stride);
} // namespace nam::kernels
