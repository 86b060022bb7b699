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
// from a vector exp and a rational tanh, each within 3e-7 relative of the exact function (the
// tests hold them to 1e-6), and fold the divisions of one step into two.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace nam::lstm::kernels
{
template <typename T> struct CacheLineAllocator
{
    using value_type = T;
    CacheLineAllocator() = default;
    template <typename U> CacheLineAllocator(const CacheLineAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        const std::size_t bytes = ((n * sizeof(T) + 63) / 64) * 64;
        void* p = std::aligned_alloc(64, bytes == 0 ? 64 : bytes);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <typename U> bool operator==(const CacheLineAllocator<U>&) const noexcept { return true; }
};
using AlignedFloats = std::vector<float, CacheLineAllocator<float>>;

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

// A one-layer, one-input, one-output cell packed for the block kernels of one vector width.
struct PackedCell
{
    int width = 0;   // lanes per vector: 8 (AVX2) or 16 (AVX-512)
    int hidden = 0;  // H
    int units = 0;   // H rounded up to a multiple of 8; the padding units have zero weights
    int vectors = 0; // gate vectors per column: 4 units / width, rounded up to whole vectors
    AlignedFloats recurrent; // units columns, each `vectors` x width gate rows
    AlignedFloats input;     // vectors x width: the input column
    AlignedFloats bias;      // vectors x width
    AlignedFloats head;      // the head weights in the lanes of the hidden state's vectors
    float head_bias = 0.0f;
};

// The gate row (gate * H + unit) that lane `lane` of gate vector `vector` carries, or -1 for a
// padding lane.
int packed_row(const PackedCell& p, int vector, int lane);

// Fills `p` for `width` from a cell's rows: weight(row, column) with column 0 the input and
// columns 1..H the hidden state. Off the audio thread; may throw std::bad_alloc.
template <typename Weight>
void pack_cell(PackedCell& p, int width, int hidden, const float* bias, const float* head, float head_bias,
               Weight&& weight)
{
    p.width = width;
    p.hidden = hidden;
    p.units = (hidden + 7) / 8 * 8;
    const int full = p.units / width;
    p.vectors = 4 * full + (p.units % width != 0 ? 2 : 0);
    const std::size_t lanes = static_cast<std::size_t>(p.vectors) * static_cast<std::size_t>(width);
    p.recurrent.assign(lanes * static_cast<std::size_t>(p.units), 0.0f);
    p.input.assign(lanes, 0.0f);
    p.bias.assign(lanes, 0.0f);
    for (int v = 0; v < p.vectors; ++v)
        for (int l = 0; l < width; ++l)
        {
            const int row = packed_row(p, v, l);
            if (row < 0)
                continue;
            const std::size_t at = static_cast<std::size_t>(v * width + l);
            p.input[at] = weight(row, 0);
            p.bias[at] = bias[row];
            for (int col = 0; col < hidden; ++col)
                p.recurrent[static_cast<std::size_t>(col) * lanes + at] = weight(row, 1 + col);
        }
    const int state_vectors = (p.units + width - 1) / width;
    p.head.assign(static_cast<std::size_t>(state_vectors * width), 0.0f);
    for (int u = 0; u < hidden; ++u)
        p.head[static_cast<std::size_t>(u)] = head[u];
    p.head_bias = head_bias;
}

// Runs `frames` samples from `in` to `out` through a packed cell, reading and writing the hidden
// and cell states (H values each, natural order). Audio thread; allocation-free.
using BlockFunction = void (*)(const PackedCell& p, const float* in, float* out, int frames, float* h, float* c);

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
