#pragma once
// The LSTM's inner loops.
//
// Any cell: one step at a time, in the layout the step kernels read: the weights column by column,
// each column the 4H gate rows (i, f, g, o) padded to a multiple of sixteen.
//
// The common shape, one layer with one input and one output of up to 64 hidden units: a whole
// block at a time, with the state held in registers from sample to sample (the recurrence is one
// long chain of dependent steps, so its speed is the latency of one step). Its weights are packed
// for a vector width: unit-major chunks of `width` units whose four gate vectors sit side by side,
// so every activation works on whole vectors; with width 16 an odd group of eight units packs its
// gates two to a vector, [i | f] and [g | o]. The input column and the bias are a vector added
// per sample, off the recurrence.
//
// The portable step uses the exact std::exp and std::tanh. The vector kernels use a sigmoid made
// from a vector exp and a rational tanh, each within 4e-7 relative of the exact function (the
// tests hold them to 1e-6), and fold the divisions of one step into two.

// Plain structures and declarations only: the *_avx2.cpp and *_avx512.cpp files include this
// header, and an inline function instantiated there could serve the portable code.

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

// The largest hidden size the block kernels hold in registers.
constexpr int kMaxPackedHidden = 64;

// A one-layer, one-input, one-output cell packed for the block kernels of one vector width
// (model/lstm_packing.h builds it).
struct PackedBlock
{
    int width = 0;                    // lanes per vector: 8 (AVX2) or 16 (AVX-512)
    int hidden = 0;                   // H
    int units = 0;                    // H rounded up to a multiple of 8; the padding units have zero weights
    int vectors = 0;                  // gate vectors per column
    const float* recurrent = nullptr; // units columns, each `vectors` x width gate rows; 64-byte aligned
    const float* input = nullptr;     // vectors x width: the input column; 64-byte aligned
    const float* bias = nullptr;      // vectors x width; 64-byte aligned
    const float* head = nullptr;      // the head weights in the lanes of the hidden state's vectors
    float head_bias = 0.0f;
};

// Runs `frames` samples from `in` to `out` through a packed cell, reading and writing the hidden
// and cell states (H values each, natural order). Audio thread; allocation-free.
using BlockFunction = void (*)(const PackedBlock& p, const float* in, float* out, int frames, float* h, float* c);

// The block kernel for this processor and a cell of `units` (a multiple of 8 up to
// kMaxPackedHidden) at `width` lanes, or nullptr where the cell runs step by step.
BlockFunction block_avx2(int units);
BlockFunction block_avx512(int units);

// The vector width the block kernels would take now (16, 8), or 0 for the portable step.
int chosen_block_width();

// The vector activations on one value each, for the accuracy tests (only where the processor runs
// the instruction set).
float fast_sigmoid_avx2(float x);
float fast_tanh_avx2(float x);
float fast_sigmoid_avx512(float x);
float fast_tanh_avx512(float x);
} // namespace nam::lstm::kernels
