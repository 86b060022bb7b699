#pragma once
// The frame-wise convolution kernels shared by the general WaveNet's layers. Every output element is
// formed in the same order whatever the block size or the frame's position in the block, so a stream
// gives the same samples however it is cut into blocks.

namespace nam::wavenet::kernels
{

struct ConvArgs
{
    const float* weights = nullptr; // [tap][in][out_padded], zero outside the groups' blocks
    const float* bias = nullptr;    // out_padded values, or null
    int in = 0;
    int out = 0;
    int out_padded = 0; // out rounded up to a multiple of 8
    int taps = 0;
    const float* src = nullptr; // row r of the source at src + r * src_stride
    int src_stride = 0;
    unsigned mask = 0;            // row index wrap (ring size - 1), or all ones for a plain block
    int pos = 0;                  // source row of frame 0
    const int* offsets = nullptr; // frames back for each tap
    float* dst = nullptr;
    int dst_stride = 0;
    int n = 0;
    // Optional: frame t's out values at addend + t * addend_stride join the bias before the sums,
    // so that a layer's residual or its mixed-in condition needs no pass of its own.
    const float* addend = nullptr;
    int addend_stride = 0;
};

// Audio thread. dst[t][o] = bias[o] (+ addend[t][o]) + sum over taps k, inputs i of
// w[k][i][o] * src[(pos + t - offsets[k]) & mask][i], accumulated tap by tap, input by input.
void conv_frames(const ConvArgs& args);

void conv_frames_portable(const ConvArgs& args);
void conv_frames_avx2(const ConvArgs& args);
void conv_frames_avx512(const ConvArgs& args);

// True when this processor runs the AVX2/FMA kernels; checked once.
bool cpu_has_avx2_fma();

// True when the AVX-512 kernels may run: the processor has them and they are not held back.
bool avx512_kernels_usable();

// Any thread, tests and benchmarks only: route every kernel through the portable path.
void force_portable_kernels(bool force);
bool portable_kernels_forced();

// Any thread, tests and benchmarks only: take the AVX2 kernels where AVX-512 ones would run.
void hold_back_avx512_kernels(bool hold);

} // namespace nam::wavenet::kernels
