// The block pass of one XL layer array around a `layer_frames<C, G>` defined by the including file
// (the AVX2 and AVX-512 builds differ only there). The input 1x1 and the head run on eight lanes in
// both, so the two builds give the same bits. Include inside an anonymous namespace.

template <int C, int Cin, int H, int G>
void pass(XlLayerArray& arr, const float* input, int input_stride, const float* condition, float* head_acc,
          float* layer_out, float* head_out, int n)
{
    constexpr int W = lane_width(C);
    constexpr int V = W / 8;
    constexpr int WH = lane_width(H);
    const int D = static_cast<int>(arr.layers.size());

    {
        XlLayer& first = arr.layers[0];
        for (int j = 0; j < n; ++j)
        {
            float* row = first.history.data() + static_cast<long>((first.history_pos + j) & first.history_mask) * W;
            const float* x = input + static_cast<long>(j) * input_stride;
            for (int v = 0; v < V; ++v)
            {
                __m256 acc = _mm256_setzero_ps();
                for (int in = 0; in < Cin; ++in)
                    acc = _mm256_fmadd_ps(_mm256_loadu_ps(arr.rechannel.data() + in * W + 8 * v),
                                          _mm256_broadcast_ss(x + in), acc);
                _mm256_storeu_ps(row + 8 * v, acc);
            }
        }
    }

    for (int l = 0; l < D; ++l)
    {
        XlLayer& layer = arr.layers[static_cast<std::size_t>(l)];
        const bool last = l == D - 1;
        XlLayer* next = last ? nullptr : &arr.layers[static_cast<std::size_t>(l) + 1];
        const bool residual = !(last && !arr.last_layer1x1);
        int i = 0;
        for (; i + G <= n; i += G)
            layer_frames<C, G>(layer, next, layer_out, head_acc, condition, i, residual);
        for (; i < n; ++i)
            layer_frames<C, 1>(layer, next, layer_out, head_acc, condition, i, residual);
        layer.history_pos = (layer.history_pos + n) & layer.history_mask;
    }

    for (int j = 0; j < n; ++j)
    {
        const float* acc = head_acc + static_cast<long>(j) * W;
        float* out = head_out + static_cast<long>(j) * WH;
        for (int o = 0; o < H; ++o)
        {
            const float* w = arr.head_rechannel.data() + static_cast<long>(o) * W;
            __m256 v = _mm256_mul_ps(_mm256_loadu_ps(w), _mm256_loadu_ps(acc));
            for (int c = 1; c < V; ++c)
                v = _mm256_fmadd_ps(_mm256_loadu_ps(w + 8 * c), _mm256_loadu_ps(acc + 8 * c), v);
            alignas(32) float lanes[8];
            _mm256_store_ps(lanes, v);
            float sum = arr.head_rechannel_bias[static_cast<std::size_t>(o)];
            for (int k = 0; k < 8; ++k)
                sum += lanes[k];
            out[o] = sum;
        }
    }
}
