#pragma once
// One LSTM cell step, in the layout the kernels read: the weights column by column, each column
// the 4H gate rows (i, f, g, o) padded to a multiple of sixteen. The portable step uses the exact
// std::exp and std::tanh; the AVX2 and AVX-512 steps compute the gate products eight or sixteen
// rows at a time and the activations with a vector exp whose error stays within 1e-6 relative.

namespace nam::lstm::kernels
{
struct CellStep
{
    const float* weights = nullptr; // columns x rows_padded, column-major
    const float* bias = nullptr;    // rows_padded
    int rows_padded = 0;            // 4H rounded up to 16
    int columns = 0;                // I + H
    int hidden = 0;                 // H
    float* xh = nullptr;            // I inputs then the H hidden values; the new hidden state is written back
    float* cell = nullptr;          // H
    float* gates = nullptr;         // rows_padded scratch
};

// Audio thread; allocation-free.
void step(const CellStep& s);

// The step `step` would take now, for callers that run many in a row.
using StepFunction = void (*)(const CellStep&);
StepFunction chosen_step();
void step_portable(const CellStep& s);
void step_avx2(const CellStep& s);
void step_avx512(const CellStep& s);

// The AVX2 activations on one value each, for the accuracy tests (AVX2 processors only).
float fast_sigmoid_avx2(float x);
float fast_tanh_avx2(float x);
} // namespace nam::lstm::kernels
