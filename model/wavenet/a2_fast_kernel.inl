// Included by the portable and the AVX2/FMA kernel files, with A2_MADD(a, b, c) defined as a * b + c
// (fused where the target has it) and A2_ENTRY the function name to define.
#include <cstring>

namespace nam::wavenet::a2_fast
{

template <int C> void A2_ENTRY(A2Block<C>& b, int n)
{
    std::vector<A2Layer<C>>& layers = *b.layers;
    for (int f = 0; f < n; ++f)
        for (int i = 0; i < C; ++i)
            b.residual[f * C + i] = b.input_block[f] * b.rechannel[i];
    std::memset(b.head_acc, 0, sizeof(float) * static_cast<std::size_t>(n * C));

    for (auto& layer : layers)
    {
        A2Ring& ring = layer.history;
        for (int f = 0; f < n; ++f)
            std::memcpy(ring.data.data() + static_cast<long>((ring.pos + f) & ring.mask) * C, b.residual + f * C,
                        sizeof(float) * C);
        const int k = layer.kernel_size;
        const int d = layer.dilation;
        for (int f = 0; f < n; ++f)
        {
            float z[C];
            for (int i = 0; i < C; ++i)
                z[i] = layer.conv_bias[i];
            for (int t = 0; t < k; ++t)
            {
                const int row = (ring.pos + f - d * (k - 1 - t)) & ring.mask;
                const float* x = ring.data.data() + static_cast<long>(row) * C;
                const float* w = layer.conv.data() + t * C * C;
                for (int j = 0; j < C; ++j)
                    for (int i = 0; i < C; ++i)
                        z[i] = A2_MADD(w[j * C + i], x[j], z[i]);
            }
            float a[C];
            for (int i = 0; i < C; ++i)
            {
                const float zi = A2_MADD(layer.input_mixin[i], b.input_block[f], z[i]);
                a[i] = zi >= 0.0f ? zi : 0.01f * zi;
                b.head_acc[f * C + i] += a[i];
            }
            float r[C];
            for (int i = 0; i < C; ++i)
                r[i] = layer.layer1x1_bias[i];
            for (int j = 0; j < C; ++j)
                for (int i = 0; i < C; ++i)
                    r[i] = A2_MADD(layer.layer1x1[j * C + i], a[j], r[i]);
            for (int i = 0; i < C; ++i)
                b.residual[f * C + i] += r[i];
        }
        ring.pos = (ring.pos + n) & ring.mask;
    }

    A2Ring& head = *b.head_history;
    for (int f = 0; f < n; ++f)
        std::memcpy(head.data.data() + static_cast<long>((head.pos + f) & head.mask) * C, b.head_acc + f * C,
                    sizeof(float) * C);
    for (int f = 0; f < n; ++f)
    {
        float y = b.head_conv_bias;
        for (int t = 0; t < 16; ++t)
        {
            const int row = (head.pos + f - (15 - t)) & head.mask;
            const float* x = head.data.data() + static_cast<long>(row) * C;
            for (int j = 0; j < C; ++j)
                y = A2_MADD(b.head_conv[t * C + j], x[j], y);
        }
        b.output_block[f] = y * b.head_scale;
    }
    head.pos = (head.pos + n) & head.mask;
}

template void A2_ENTRY<3>(A2Block<3>&, int);
template void A2_ENTRY<8>(A2Block<8>&, int);

} // namespace nam::wavenet::a2_fast
