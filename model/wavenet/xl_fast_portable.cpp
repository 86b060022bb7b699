#include <algorithm>
#include <cmath>

#include "model/kernel_ranges.h"
#include "model/wavenet/conv_kernel.h"
#include "model/wavenet/xl_fast_arrays.h"

namespace nam::wavenet::xl_fast
{
namespace
{

inline float tanh1(float z)
{
    if (std::fabs(z) < 0.0004f)
        return z;
    const float x = std::min(std::max(z, -7.905311f), 7.905311f);
    const float s = x * x;
    float p = -2.7607684e-16f;
    p = p * s + 2.000188e-13f;
    p = p * s + -8.604672e-11f;
    p = p * s + 5.1222973e-08f;
    p = p * s + 1.48572235e-05f;
    p = p * s + 0.00063726195f;
    p = p * s + 0.0048935246f;
    float q = 1.1982584e-06f * s + 0.00011853471f;
    q = q * s + 0.0022684347f;
    q = q * s + 0.004893525f;
    return (x * p) / q;
}

} // namespace

void process_layer_array_portable(XlLayerArray& arr, const float* input, int input_stride, const float* condition,
                                  float* head_acc, float* layer_out, float* head_out, int n)
{
    if (n <= 0)
        return;
    const int C = arr.channels;
    const int W = lane_width(C);
    const int H = arr.head_size;
    const int WH = lane_width(H);
    const int D = static_cast<int>(arr.layers.size());
    float z[32];
    float a[32];
    float r[32];

    XlLayer& first = arr.layers[0];
    for (int j = 0; j < n; ++j)
    {
        float* row = first.history.data() + static_cast<long>((first.history_pos + j) & first.history_mask) * W;
        const float* x = input + static_cast<long>(j) * input_stride;
        for (int o = 0; o < W; ++o)
        {
            float acc = 0.0f;
            for (int in = 0; in < arr.in_size; ++in)
                acc += arr.rechannel[static_cast<std::size_t>(in) * W + o] * x[in];
            row[o] = acc;
        }
    }

    for (int l = 0; l < D; ++l)
    {
        XlLayer& layer = arr.layers[static_cast<std::size_t>(l)];
        const bool last = l == D - 1;
        XlLayer* next = last ? nullptr : &arr.layers[static_cast<std::size_t>(l) + 1];
        const bool residual = !(last && !arr.last_layer1x1);
        const int m = layer.history_mask;
        const int d = layer.dilation;
        const float* X = layer.history.data();
        for (int i = 0; i < n; ++i)
        {
            const int t = (layer.history_pos + i) & m;
            const int rows[3] = { (t - 2 * d) & m, (t - d) & m, t };
            for (int o = 0; o < W; ++o)
                z[o] = layer.input_mixin[static_cast<std::size_t>(o)] * condition[i]
                       + layer.conv_bias[static_cast<std::size_t>(o)];
            for (int tap = 0; tap < 3; ++tap)
            {
                const float* xr = X + static_cast<long>(rows[tap]) * W;
                const float* w = layer.conv.data() + tap * C * W;
                for (int in = 0; in < C; ++in)
                    for (int o = 0; o < W; ++o)
                        z[o] += w[in * W + o] * xr[in];
            }
            float* acc = head_acc + static_cast<long>(i) * W;
            for (int o = 0; o < W; ++o)
            {
                a[o] = tanh1(z[o]);
                acc[o] += a[o];
            }
            if (!residual)
                continue;
            const float* xt = X + static_cast<long>(t) * W;
            for (int o = 0; o < W; ++o)
                r[o] = xt[o] + layer.layer1x1_bias[static_cast<std::size_t>(o)];
            for (int in = 0; in < C; ++in)
                for (int o = 0; o < W; ++o)
                    r[o] += layer.layer1x1[static_cast<std::size_t>(in) * W + o] * a[in];
            float* dst = next != nullptr ? next->history.data()
                                               + static_cast<long>((next->history_pos + i) & next->history_mask) * W
                                         : layer_out + static_cast<long>(i) * W;
            std::copy(r, r + W, dst);
        }
        layer.history_pos = (layer.history_pos + n) & layer.history_mask;
    }

    for (int j = 0; j < n; ++j)
    {
        const float* acc = head_acc + static_cast<long>(j) * W;
        float* out = head_out + static_cast<long>(j) * WH;
        for (int o = 0; o < H; ++o)
        {
            float sum = arr.head_rechannel_bias[static_cast<std::size_t>(o)];
            const float* w = arr.head_rechannel.data() + static_cast<long>(o) * W;
            for (int c = 0; c < W; ++c)
                sum += w[c] * acc[c];
            out[o] = sum;
        }
    }
}

namespace
{

// Everything one call of an AVX kernel reads and writes (model/kernel_ranges.h).
void declare_ranges(XlLayerArray& a, const float* input, int input_stride, const float* condition, float* head_acc,
                    float* layer_out, float* head_out, int n)
{
    namespace kr = nam::kernel_ranges;
    const std::size_t C = static_cast<std::size_t>(a.channels);
    const std::size_t W = static_cast<std::size_t>(lane_width(a.channels));
    const std::size_t H = static_cast<std::size_t>(a.head_size);
    const std::size_t WH = static_cast<std::size_t>(lane_width(a.head_size));
    const std::size_t Cin = static_cast<std::size_t>(a.in_size);
    const std::size_t frames = static_cast<std::size_t>(n);
    constexpr std::size_t F = sizeof(float);
    const auto owned = [&](const FloatVector& v, std::size_t needed, const char* what) {
        kr::holds(v.size(), needed, what);
        kr::reads_fixed(v.data(), needed * F);
    };
    owned(a.rechannel, Cin * W, "rechannel");
    for (XlLayer& layer : a.layers)
    {
        owned(layer.conv, 3 * C * W, "conv");
        owned(layer.conv_bias, W, "conv bias");
        owned(layer.input_mixin, W, "input mixin");
        owned(layer.layer1x1, C * W, "layer 1x1");
        owned(layer.layer1x1_bias, W, "layer 1x1 bias");
        // The rows this call writes; the earlier rows it reads lie in the same allocation, which
        // the size check covers, and were written by this thread's earlier calls.
        const std::size_t rows = static_cast<std::size_t>(layer.history_mask) + 1;
        kr::holds(layer.history.size(), rows * W, "history");
        const std::size_t at = static_cast<std::size_t>(layer.history_pos) & (rows - 1);
        const std::size_t written = std::min(frames, rows);
        const std::size_t before_wrap = std::min(written, rows - at);
        kr::writes(layer.history.data() + at * W, before_wrap * W * F);
        kr::writes(layer.history.data(), (written - before_wrap) * W * F);
    }
    owned(a.head_rechannel, H * W, "head rechannel");
    owned(a.head_rechannel_bias, H, "head rechannel bias");
    kr::reads(input, ((frames - 1) * static_cast<std::size_t>(input_stride) + Cin) * F);
    kr::reads(condition, frames * F);
    kr::writes(head_acc, frames * W * F);
    if (a.last_layer1x1)
        kr::writes(layer_out, frames * W * F);
    kr::writes(head_out, ((frames - 1) * WH + H) * F);
}

} // namespace

void process_layer_array(XlLayerArray& array, const float* input, int input_stride, const float* condition,
                         float* head_acc, float* layer_out, float* head_out, int n)
{
    const bool avx512 = kernels::avx512_kernels_usable();
    const bool avx2 = !avx512 && kernels::cpu_has_avx2_fma() && !kernels::portable_kernels_forced();
    if ((avx512 || avx2) && n > 0 && !array.layers.empty())
        declare_ranges(array, input, input_stride, condition, head_acc, layer_out, head_out, n);
    if (avx512)
        process_layer_array_avx512(array, input, input_stride, condition, head_acc, layer_out, head_out, n);
    else if (avx2)
        process_layer_array_avx2(array, input, input_stride, condition, head_acc, layer_out, head_out, n);
    else
        process_layer_array_portable(array, input, input_stride, condition, head_acc, layer_out, head_out, n);
}

} // namespace nam::wavenet::xl_fast
