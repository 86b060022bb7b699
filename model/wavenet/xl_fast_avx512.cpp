// GCC 12's AVX-512 headers build some values from a deliberately undefined register, which its own
// uninitialised-use warnings then flag inside every inlined call.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "model/wavenet/xl_fast_arrays.h"

namespace nam::wavenet::xl_fast
{
namespace
{

struct Vec
{
    using T = __m512;
    static constexpr int N = 16;
    static T load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, T v) { _mm512_storeu_ps(p, v); }
    static T set1(float v) { return _mm512_set1_ps(v); }
    static T zero() { return _mm512_setzero_ps(); }
    static T fma(T a, T b, T c) { return _mm512_fmadd_ps(a, b, c); }
    static T add(T a, T b) { return _mm512_add_ps(a, b); }
    static T mul(T a, T b) { return _mm512_mul_ps(a, b); }
    static T min(T a, T b) { return _mm512_min_ps(a, b); }
    static T max(T a, T b) { return _mm512_max_ps(a, b); }
    static T div(T a, T b) { return _mm512_div_ps(a, b); }
    // The outputs a layer works on at once on a single vector of frames.
    static constexpr int single_vector_outputs = 24;
    // The vectors the tanh works on side by side.
    static constexpr int tanh_vectors = 4;
};

#include "model/wavenet/xl_fast_pass.inl"

} // namespace

// Thirty-two registers: the accumulators of a chunk and the frames of one input; the weights are
// broadcast from memory into the multiply-adds. Two vectors of frames a chunk measured fastest
// (bench/model/wavenet_bench.cpp): each broadcast weight serves both.
void process_layer_array_avx512(XlLayerArray& a, const float* input, const float* condition, float* head_acc,
                                float* layer_out, float* head_out, int stride, int n)
{
    if (n <= 0)
        return;
    if (a.channels == 8 && a.in_size == 1)
        pass<8, 1, 4, 4, 4, 8, 4, 2>(a, input, condition, head_acc, layer_out, head_out, stride, n);
    else if (a.channels == 4 && a.in_size == 8)
        pass<4, 8, 1, 4, 4, 4, 1, 4>(a, input, condition, head_acc, layer_out, head_out, stride, n);
    else if (a.channels == 16 && a.in_size == 1)
        pass<16, 1, 8, 8, 2, 16, 8, 2>(a, input, condition, head_acc, layer_out, head_out, stride, n);
    else if (a.channels == 8 && a.in_size == 16)
        pass<8, 16, 1, 8, 2, 8, 1, 4>(a, input, condition, head_acc, layer_out, head_out, stride, n);
    else if (a.channels == 24 && a.in_size == 1)
        pass<24, 1, 12, 12, 2, 24, 12, 2>(a, input, condition, head_acc, layer_out, head_out, stride, n);
    else if (a.channels == 12 && a.in_size == 24)
        pass<12, 24, 1, 6, 4, 12, 1, 4>(a, input, condition, head_acc, layer_out, head_out, stride, n);
    else if (a.channels == 32 && a.in_size == 1)
        pass<32, 1, 16, 8, 2, 16, 16, 1>(a, input, condition, head_acc, layer_out, head_out, stride, n);
    else if (a.channels == 16 && a.in_size == 32)
        pass<16, 32, 1, 8, 2, 16, 1, 4>(a, input, condition, head_acc, layer_out, head_out, stride, n);
}

} // namespace nam::wavenet::xl_fast
