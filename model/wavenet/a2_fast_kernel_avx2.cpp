// Compiled for AVX2/FMA: only code reached after the CPU check lives here, and it calls no shared
// inline library templates (whose single linked copy could otherwise be this file's AVX2 one).
#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "model/wavenet/a2_fast_kernel.h"

// std::fma rounds once, as _mm256_fmadd_ps does, so scalar steps built from this macro round like
// the vector ones.
#define A2_MADD(a, b, c) std::fma((a), (b), (c))
#define A2_ENTRY a2_process_block_generic_avx2
#include "model/wavenet/a2_fast_kernel.inl"

namespace nam::wavenet::a2_fast
{
namespace
{

// One layer of the 8-channel model on G consecutive frames: one 8-lane vector per row, each weight
// vector loaded once per G frames. Every frame gets the same operations in the same order.
template <int G>
inline void layer8(A2Layer<8>& layer, const float* input_block, float* residual, float* head_acc, int f0)
{
    const A2Ring& ring = layer.history;
    const int k = layer.kernel_size;
    const int d = layer.dilation;
    // One running sum of eight output channels per frame; the bias goes in first, then the taps
    // from oldest to newest.
    __m256 z[G];
    const __m256 bias = _mm256_loadu_ps(layer.conv_bias.data());
    for (int g = 0; g < G; ++g)
        z[g] = bias;
    for (int t = 0; t < k; ++t)
    {
        const float* x[G];
        // Tap t reads d * (k - 1 - t) frames back: with k = 6 and d = 3, tap 0 reads 15 frames
        // back and tap 5 the current frame. The mask also wraps negative rows, which needs a
        // power-of-two row count.
        for (int g = 0; g < G; ++g)
            x[g] = ring.data.data() + static_cast<long>((ring.pos + f0 + g - d * (k - 1 - t)) & ring.mask) * 8;
        const float* w = layer.conv.data() + t * 64;
        for (int j = 0; j < 8; ++j)
        {
            const __m256 wv = _mm256_loadu_ps(w + j * 8);
            for (int g = 0; g < G; ++g)
                z[g] = _mm256_fmadd_ps(wv, _mm256_broadcast_ss(x[g] + j), z[g]);
        }
    }
    const __m256 mixin = _mm256_loadu_ps(layer.input_mixin.data());
    const __m256 slope = _mm256_set1_ps(0.01f);
    const __m256 zero = _mm256_setzero_ps();
    alignas(32) float a[G][8];
    for (int g = 0; g < G; ++g)
    {
        const __m256 zi = _mm256_fmadd_ps(mixin, _mm256_broadcast_ss(input_block + f0 + g), z[g]);
        const __m256 neg = _mm256_mul_ps(zi, slope);
        // Lanes below zero take the 0.01 slope, so -2 becomes -0.02 while 3 stays 3. The ordered
        // compare is false for NaN, which therefore passes through unchanged.
        const __m256 av = _mm256_blendv_ps(zi, neg, _mm256_cmp_ps(zi, zero, _CMP_LT_OQ));
        _mm256_store_ps(a[g], av);
        // The head sums the activations, before the 1x1 step, over all layers.
        float* h = head_acc + (f0 + g) * 8;
        _mm256_storeu_ps(h, _mm256_add_ps(_mm256_loadu_ps(h), av));
    }
    const __m256 b1 = _mm256_loadu_ps(layer.layer1x1_bias.data());
    __m256 r[G];
    for (int g = 0; g < G; ++g)
        r[g] = b1;
    for (int j = 0; j < 8; ++j)
    {
        const __m256 wv = _mm256_loadu_ps(layer.layer1x1.data() + j * 8);
        for (int g = 0; g < G; ++g)
            r[g] = _mm256_fmadd_ps(wv, _mm256_broadcast_ss(a[g] + j), r[g]);
    }
    for (int g = 0; g < G; ++g)
    {
        float* res = residual + (f0 + g) * 8;
        // Updating the residual in place hands it to the next layer; this layer's own input is
        // already in its ring.
        _mm256_storeu_ps(res, _mm256_add_ps(_mm256_loadu_ps(res), r[g]));
    }
}

} // namespace

template <> void a2_process_block_avx2<3>(A2Block<3>& b, int n) { a2_process_block_generic_avx2<3>(b, n); }

template <> void a2_process_block_avx2<8>(A2Block<8>& b, int n)
{
    constexpr int C = 8;
    for (int f = 0; f < n; ++f)
        _mm256_storeu_ps(b.residual + f * C,
                         _mm256_mul_ps(_mm256_broadcast_ss(b.input_block + f), _mm256_loadu_ps(b.rechannel)));
    // The layers only add to this buffer, so the previous block's sums must go first.
    std::memset(b.head_acc, 0, sizeof(float) * static_cast<std::size_t>(n * C));
    for (auto& layer : *b.layers)
    {
        A2Ring& ring = layer.history;
        // The whole block enters the ring before any frame is computed, since a group of eight
        // reads rows of its later frames too. The ring must hold the block plus the look-back, or
        // new rows would overwrite history still needed.
        for (int f = 0; f < n; ++f)
            std::memcpy(ring.data.data() + static_cast<long>((ring.pos + f) & ring.mask) * C, b.residual + f * C,
                        sizeof(float) * C);
        // With n = 19 this runs two groups of eight, then three single frames.
        int f = 0;
        for (; f + 8 <= n; f += 8)
            layer8<8>(layer, b.input_block, b.residual, b.head_acc, f);
        for (; f < n; ++f)
            layer8<1>(layer, b.input_block, b.residual, b.head_acc, f);
        ring.pos = (ring.pos + n) & ring.mask;
    }
    A2Ring& head = *b.head_history;
    for (int f = 0; f < n; ++f)
        std::memcpy(head.data.data() + static_cast<long>((head.pos + f) & head.mask) * C, b.head_acc + f * C,
                    sizeof(float) * C);
    for (int f = 0; f < n; ++f)
    {
        // Tap 15 weighs the current frame and tap 0 the one 15 back. The scale comes last, so it
        // also multiplies the bias.
        float y = b.head_conv_bias;
        for (int t = 0; t < 16; ++t)
        {
            const float* x = head.data.data() + static_cast<long>((head.pos + f - (15 - t)) & head.mask) * C;
            for (int j = 0; j < C; ++j)
                y = std::fma(b.head_conv[t * C + j], x[j], y);
        }
        b.output_block[f] = y * b.head_scale;
    }
    head.pos = (head.pos + n) & head.mask;
}

} // namespace nam::wavenet::a2_fast
