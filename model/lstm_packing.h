#pragma once
// The weights of a one-layer, one-input, one-output LSTM cell dealt into the vectors of the block
// kernels (model/lstm_kernels.h): unit-major chunks of `width` units, each chunk's four gate
// vectors side by side (i, f, g, o); with width 16 an odd group of eight units packs its gates two
// to a vector, [i | f] then [g | o]. The hidden size is padded to a multiple of eight with units
// whose weights are zero, which keeps their state at exactly zero.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "model/lstm_kernels.h"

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

// The gate row (gate * hidden + unit) that lane `lane` of gate vector `vector` carries, or -1 for
// a padding lane.
inline int packed_row(int width, int units, int hidden, int vector, int lane)
{
    const int full = units / width;
    int gate = 0;
    int unit = 0;
    if (vector < 4 * full)
    {
        gate = vector % 4;
        unit = width * (vector / 4) + lane;
    }
    else
    {
        const int half = width / 2;
        gate = 2 * (vector - 4 * full) + (lane >= half ? 1 : 0);
        unit = width * full + lane % half;
    }
    return unit < hidden ? gate * hidden + unit : -1;
}

class PackedCell
{
public:
    // Off the audio thread; may throw std::bad_alloc. `weight(row, column)`: gate row 0..4H-1,
    // column 0 the input and 1..H the hidden state; `bias` 4H values, `head` H.
    template <typename Weight>
    void pack(int width, int hidden, const float* bias, const float* head, float head_bias, Weight&& weight)
    {
        const int units = (hidden + 7) / 8 * 8;
        const int full = units / width;
        const int vectors = 4 * full + (units % width != 0 ? 2 : 0);
        const std::size_t lanes = static_cast<std::size_t>(vectors) * static_cast<std::size_t>(width);
        recurrent.assign(lanes * static_cast<std::size_t>(units), 0.0f);
        input.assign(lanes, 0.0f);
        gate_bias.assign(lanes, 0.0f);
        for (int v = 0; v < vectors; ++v)
            for (int l = 0; l < width; ++l)
            {
                const int row = packed_row(width, units, hidden, v, l);
                if (row < 0)
                    continue;
                const std::size_t at = static_cast<std::size_t>(v) * width + l;
                input[at] = weight(row, 0);
                gate_bias[at] = bias[row];
                for (int col = 0; col < hidden; ++col)
                    recurrent[static_cast<std::size_t>(col) * lanes + at] = weight(row, 1 + col);
            }
        const int state_vectors = (units + width - 1) / width;
        head_weights.assign(static_cast<std::size_t>(state_vectors) * width, 0.0f);
        for (int u = 0; u < hidden; ++u)
            head_weights[static_cast<std::size_t>(u)] = head[u];
        shape = PackedBlock {};
        shape.width = width;
        shape.hidden = hidden;
        shape.units = units;
        shape.vectors = vectors;
        shape.head_bias = head_bias;
    }

    bool empty() const { return shape.hidden == 0; }

    // What the block kernels read; valid while this object lives unchanged. Any thread.
    PackedBlock block() const
    {
        PackedBlock b = shape;
        b.recurrent = recurrent.data();
        b.input = input.data();
        b.bias = gate_bias.data();
        b.head = head_weights.data();
        return b;
    }

private:
    AlignedFloats recurrent;
    AlignedFloats input;
    AlignedFloats gate_bias;
    AlignedFloats head_weights;
    PackedBlock shape; // the sizes; the pointers are filled in by block()
};
} // namespace nam::lstm::kernels
