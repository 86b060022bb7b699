#pragma once
// Real fast Fourier transform of one fixed power-of-two size n (at least 4), for the partitioned
// convolution: forward gives the n/2 + 1 bins X[k] = sum x[t] e^(-2 pi i k t / n) without
// scaling; inverse takes such a half spectrum and returns the n real samples scaled by 1/n, so
// inverse(forward(x)) == x. All tables and scratch space are made by the constructor; the
// transforms allocate nothing and may run on the audio thread.

#include <complex>
#include <vector>

namespace nam
{
// The loops a transform runs: the processor's widest by default; tests force the others.
enum class FftKernels
{
    Portable,
    Avx2,
    Avx512,
};

class RealFft
{
public:
    explicit RealFft(int n);

    // Not while a transform runs. False, with nothing changed, where the processor lacks them.
    bool use_kernels(FftKernels kernels);
    FftKernels kernels_in_use() const { return kernels; }

    int size() const { return n; }
    void forward(const float* input, std::complex<float>* bins);
    void inverse(const std::complex<float>* bins, float* output);

private:
    // In-place complex transform of size m on re/im, input already in bit-reversed order.
    void transform();

    int n;
    int m; // n / 2: the real transform runs as a complex one of half the size
    FftKernels kernels = FftKernels::Portable;
    std::vector<int> bit_reverse;
    std::vector<float> stage_cos, stage_sin; // per stage of half-size h, h entries at offset h - 1
    std::vector<float> post_cos, post_sin;   // e^(-2 pi i k / n), k = 0 .. m
    std::vector<float> re, im;
};
} // namespace nam
