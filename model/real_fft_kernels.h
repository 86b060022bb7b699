#pragma once
// Butterfly passes of RealFft's complex transform (split real and imaginary arrays, input in
// bit-reversed order). Stage tables: for half-size h, h cosines and sines at offset h - 1.

namespace nam::kernels
{
// The passes of half-size from `first_half` up to m / 2.
void fft_passes(float* re, float* im, const float* cos_table, const float* sin_table, int m, int first_half);
// The same for half-sizes of 8 and more, eight butterflies per step; only after cpu_has_avx2_fma().
void fft_passes_avx2(float* re, float* im, const float* cos_table, const float* sin_table, int m, int first_half);
// The same with the passes below half-size 16 done in registers; only after avx512_usable().
void fft_passes_avx512(float* re, float* im, const float* cos_table, const float* sin_table, int m, int first_half);
} // namespace nam::kernels
