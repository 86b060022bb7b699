/*
 * Chooses a convolution kernel on each call, from what the processor offers and from the two
 * override switches, and holds the portable version that needs no vector instructions. AVX-512 is
 * tried first, then AVX2/FMA, then the portable loop.
 */
#include "model/wavenet/conv_kernel.h"

#include <algorithm>
#include <atomic>

#include "model/cpu_features.h"

namespace nam::wavenet::kernels
{
namespace
{
// Relaxed access is enough because no other data is published through this flag.
std::atomic<bool> g_force_portable { false };
} // namespace

bool cpu_has_avx2_fma() { return nam::cpu_has_avx2_fma(); }

void force_portable_kernels(bool force) { g_force_portable.store(force, std::memory_order_relaxed); }
bool portable_kernels_forced() { return g_force_portable.load(std::memory_order_relaxed); }

void hold_back_avx512_kernels(bool hold) { nam::hold_back_avx512(hold); }

bool avx512_kernels_usable() { return nam::avx512_usable() && !portable_kernels_forced(); }

void conv_frames(const ConvArgs& a)
{
    if (avx512_kernels_usable())
        conv_frames_avx512(a);
    else if (cpu_has_avx2_fma() && !portable_kernels_forced())
        conv_frames_avx2(a);
    else
        conv_frames_portable(a);
}

void conv_frames_portable(const ConvArgs& a)
{
    // Outputs are summed 32 at a time in a local array, so 40 outputs take one slab of 32 and one
    // of 8.
    constexpr int kSlab = 32;
    float acc[kSlab];
    for (int t = 0; t < a.n; ++t)
    {
        float* out = a.dst + static_cast<long>(t) * a.dst_stride;
        for (int s0 = 0; s0 < a.out; s0 += kSlab)
        {
            const int width = std::min(kSlab, a.out - s0);
            for (int o = 0; o < width; ++o)
                acc[o] = a.bias != nullptr ? a.bias[s0 + o] : 0.0f;
            // The addend joins after the bias and before the first tap; moving it would change the
            // rounding.
            if (a.addend != nullptr)
            {
                const float* add = a.addend + static_cast<long>(t) * a.addend_stride + s0;
                for (int o = 0; o < width; ++o)
                    acc[o] += add[o];
            }
            for (int k = 0; k < a.taps; ++k)
            {
                // Unsigned wrap turns a negative row into the ring's tail: position 2, frame 0,
                // offset 5 and mask 127 give row 125.
                const unsigned row = static_cast<unsigned>(a.pos + t - a.offsets[k]) & a.mask;
                const float* x = a.src + static_cast<long>(row) * a.src_stride;
                const float* w = a.weights + static_cast<long>(k) * a.in * a.out_padded + s0;
                for (int i = 0; i < a.in; ++i)
                {
                    const float xi = x[i];
                    const float* wi = w + static_cast<long>(i) * a.out_padded;
                    for (int o = 0; o < width; ++o)
                        acc[o] += wi[o] * xi;
                }
            }
            // Only real outputs are written, so dst needs no room for padding.
            for (int o = 0; o < width; ++o)
                out[s0 + o] = acc[o];
        }
    }
}

} // namespace nam::wavenet::kernels
