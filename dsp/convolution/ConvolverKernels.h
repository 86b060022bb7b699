#pragma once

namespace virn::convolver
{
// The two loops the partitioned convolver spends its time in, portable, AVX2/FMA and AVX-512 forms; the
// convolver picks one set when it is built (CPU check), so both give its output within rounding.
struct Kernels
{
    // out[j] = sum over m < taps of reversed[m] * history[j + m] for the count samples of a run
    // (taps a multiple of 32): each sample's window of the newest taps inputs, oldest first.
    void (*headRun)(const float* reversed, const float* history, int taps, int count, float* out);
    // acc += x * h over bins complex values, split into real and imaginary arrays.
    void (*spectralMac)(const float* xr, const float* xi, const float* hr, const float* hi, float* ar, float* ai,
                        int bins);
};

// Any thread. The widest set the processor runs: AVX-512, AVX2 and FMA, or the portable one.
const Kernels& chosenKernels();
const Kernels& portableKernels();
// Null on a processor without AVX2 and FMA.
const Kernels* avx2Kernels();
// Null on a processor without AVX-512 (or with it held back).
const Kernels* avx512Kernels();

void headRunAvx2(const float* reversed, const float* history, int taps, int count, float* out);
void spectralMacAvx2(const float* xr, const float* xi, const float* hr, const float* hi, float* ar, float* ai,
                     int bins);
void headRunAvx512(const float* reversed, const float* history, int taps, int count, float* out);
void spectralMacAvx512(const float* xr, const float* xi, const float* hr, const float* hi, float* ar, float* ai,
                       int bins);
} // namespace virn::convolver
