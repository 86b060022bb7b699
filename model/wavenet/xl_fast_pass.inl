// The block pass of one XL layer array on the vectors of a `Vec` defined by the including file (the
// AVX2 and AVX-512 builds differ only there): Vec::T holds Vec::N consecutive frames of one channel.
// Every output value is formed by the same operations in the same order in both builds and whatever
// the block size, so the two give the same bits. Include inside an anonymous namespace.
//
// A layer works on groups of F vectors of frames and on CB output channels at a time: the CB x F
// accumulators stay in registers while each input channel's frames are loaded once and each weight
// is broadcast once for the F vectors.

// The loops over a chunk's outputs and frame vectors are unrolled in full, so that the
// accumulators are registers.

// Stores the vector of frames starting at ring position q (0 <= q < R + kFrameGroup) of one channel
// whose ring starts at `ring`, keeping the mirror past the ring's end.
inline void store_ring(float* ring, int q, int R, typename Vec::T v)
{
    Vec::store(ring + q, v);
    if (q + Vec::N > R)
        Vec::store(ring + q - R, v);
    if (q < kHistoryMirror)
        Vec::store(ring + q + R, v);
}

// The largest divisor of C that is at most k.
constexpr int largest_divisor(int C, int k)
{
    while (k > 1 && C % k != 0)
        --k;
    return k;
}

// The most channels, dividing C, whose F vectors each fit in the tanh's group.
constexpr int tanh_group_channels(int C, int F)
{
    return largest_divisor(C, Vec::tanh_vectors / F > 0 ? Vec::tanh_vectors / F : 1);
}

// The rational tanh of K channels of F vectors of frames, run once a layer's sums are all done and
// step by step across the vectors, so that their long chains of dependent operations run side by
// side. z holds the sums (channel k at z + k * N * F) and receives the activations, which are also
// added into the head sums (channel k at acc + k * stride). Tiny inputs need no case of their own:
// there the ratio is the input to within about a unit in the last place.
template <int K, int F> inline void tanh_channels(float* z, float* acc, long stride)
{
    using T = typename Vec::T;
    constexpr int N = Vec::N;
    constexpr int G = K * F;
    T x[G];
    T s[G];
    T p[G];
    T q[G];
    // The sum goes second into each clamp: the vector min and max return their second operand when
    // either is NaN, so a NaN sum stays NaN (as in the portable build) instead of becoming -1.
#pragma GCC unroll 32
    for (int g = 0; g < G; ++g)
    {
        x[g] = Vec::min(Vec::set1(7.905311f), Vec::max(Vec::set1(-7.905311f), Vec::load(z + g * N)));
        s[g] = Vec::mul(x[g], x[g]);
    }
#pragma GCC unroll 32
    for (int g = 0; g < G; ++g)
    {
        q[g] = Vec::fma(Vec::set1(1.1982584e-06f), s[g], Vec::set1(0.00011853471f));
        p[g] = Vec::fma(Vec::set1(-2.7607684e-16f), s[g], Vec::set1(2.000188e-13f));
    }
#pragma GCC unroll 32
    for (int g = 0; g < G; ++g)
    {
        q[g] = Vec::fma(q[g], s[g], Vec::set1(0.0022684347f));
        p[g] = Vec::fma(p[g], s[g], Vec::set1(-8.604672e-11f));
    }
#pragma GCC unroll 32
    for (int g = 0; g < G; ++g)
    {
        q[g] = Vec::fma(q[g], s[g], Vec::set1(0.004893525f));
        p[g] = Vec::fma(p[g], s[g], Vec::set1(5.1222973e-08f));
    }
#pragma GCC unroll 32
    for (int g = 0; g < G; ++g)
        p[g] = Vec::fma(p[g], s[g], Vec::set1(1.48572235e-05f));
#pragma GCC unroll 32
    for (int g = 0; g < G; ++g)
        p[g] = Vec::fma(p[g], s[g], Vec::set1(0.00063726195f));
#pragma GCC unroll 32
    for (int g = 0; g < G; ++g)
        p[g] = Vec::fma(p[g], s[g], Vec::set1(0.0048935246f));
#pragma GCC unroll 32
    for (int k = 0; k < K; ++k)
#pragma GCC unroll 32
        for (int f = 0; f < F; ++f)
        {
            const int g = k * F + f;
            float* h = acc + k * stride + f * N;
            const T a = Vec::div(Vec::mul(x[g], p[g]), q[g]);
            Vec::store(z + g * N, a);
            Vec::store(h, Vec::add(Vec::load(h), a));
        }
}

// The dilation from which a layer fetches its next group's far taps ahead.
constexpr int kPrefetchDilation = 32;

template <int C, int CB, int F>
inline void layer_group(const XlLayer& layer, XlLayer* next, float* layer_out, float* head_acc, const float* condition,
                        float* scratch, int stride, int i, bool residual)
{
    static_assert(C % CB == 0, "output chunks must divide the channels");
    using T = typename Vec::T;
    constexpr int N = Vec::N;
    constexpr int L = N * F;
    const int m = layer.history_mask;
    const int d = layer.dilation;
    const int hs = layer.history_stride;
    const float* X = layer.history.data() + kHistoryFront;
    const int q = (layer.history_pos + i) & m;
    const int at[3] = { (q - 2 * d) & m, (q - d) & m, q };

    T cv[F];
#pragma GCC unroll 32
    for (int f = 0; f < F; ++f)
        cv[f] = Vec::load(condition + i + f * N);
    for (int o0 = 0; o0 < C; o0 += CB)
    {
        T z[CB][F];
#pragma GCC unroll 32
        for (int o = 0; o < CB; ++o)
        {
            const T mix = Vec::set1(layer.input_mixin.data()[o0 + o]);
            const T bias = Vec::set1(layer.conv_bias.data()[o0 + o]);
#pragma GCC unroll 32
            for (int f = 0; f < F; ++f)
                z[o][f] = Vec::fma(mix, cv[f], bias);
        }
        for (int tap = 0; tap < 3; ++tap)
        {
            const float* src = X + at[tap];
            const float* w = layer.conv.data() + tap * C * C + o0;
            for (int in = 0; in < C; ++in)
            {
                T x[F];
#pragma GCC unroll 32
                for (int f = 0; f < F; ++f)
                    x[f] = Vec::load(src + static_cast<long>(in) * hs + f * N);
#pragma GCC unroll 32
                for (int o = 0; o < CB; ++o)
                {
                    const T wv = Vec::set1(w[in * C + o]);
#pragma GCC unroll 32
                    for (int f = 0; f < F; ++f)
                        z[o][f] = Vec::fma(wv, x[f], z[o][f]);
                }
            }
        }
#pragma GCC unroll 32
        for (int o = 0; o < CB; ++o)
#pragma GCC unroll 32
            for (int f = 0; f < F; ++f)
                Vec::store(scratch + (o0 + o) * L + f * N, z[o][f]);
    }
    // The far taps of the next group lie in frames written long ago, likely out of the nearer
    // caches by now: they are fetched while the tanh below keeps the arithmetic busy.
    if (d >= kPrefetchDilation)
    {
        const int qn = (q + L) & m;
        for (int tap = 0; tap < 2; ++tap)
        {
            const float* src = X + ((qn - (2 - tap) * d) & m);
            for (int in = 0; in < C; ++in)
            {
                const float* row = src + static_cast<long>(in) * hs;
#pragma GCC unroll 8
                for (int b = 0; b < L; b += 16)
                    _mm_prefetch(reinterpret_cast<const char*>(row + b), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(row + L - 1), _MM_HINT_T0);
            }
        }
    }
    constexpr int K = tanh_group_channels(C, F);
    for (int o0 = 0; o0 < C; o0 += K)
        tanh_channels<K, F>(scratch + o0 * L, head_acc + static_cast<long>(o0) * stride + i, stride);
    if (!residual)
        return;
    const int qn = next != nullptr ? (next->history_pos + i) & next->history_mask : 0;
    const int Rn = next != nullptr ? next->history_mask + 1 : 0;
    for (int o0 = 0; o0 < C; o0 += CB)
    {
        T r[CB][F];
#pragma GCC unroll 32
        for (int o = 0; o < CB; ++o)
        {
            const T bias = Vec::set1(layer.layer1x1_bias.data()[o0 + o]);
#pragma GCC unroll 32
            for (int f = 0; f < F; ++f)
                r[o][f] = Vec::add(Vec::load(X + static_cast<long>(o0 + o) * hs + q + f * N), bias);
        }
        for (int in = 0; in < C; ++in)
        {
            T a[F];
#pragma GCC unroll 32
            for (int f = 0; f < F; ++f)
                a[f] = Vec::load(scratch + in * L + f * N);
            const float* w = layer.layer1x1.data() + in * C + o0;
#pragma GCC unroll 32
            for (int o = 0; o < CB; ++o)
            {
                const T wv = Vec::set1(w[o]);
#pragma GCC unroll 32
                for (int f = 0; f < F; ++f)
                    r[o][f] = Vec::fma(wv, a[f], r[o][f]);
            }
        }
        if (next != nullptr)
        {
            float* ring = next->history.data() + kHistoryFront + static_cast<long>(o0) * next->history_stride;
            const long hn = next->history_stride;
            // Whether a vector wraps or reaches the mirror is the same for every channel.
#pragma GCC unroll 32
            for (int f = 0; f < F; ++f)
            {
                const int qf = qn + f * N;
#pragma GCC unroll 32
                for (int o = 0; o < CB; ++o)
                    Vec::store(ring + o * hn + qf, r[o][f]);
                if (qf + N > Rn)
#pragma GCC unroll 32
                    for (int o = 0; o < CB; ++o)
                        Vec::store(ring + o * hn + qf - Rn, r[o][f]);
                if (qf < kHistoryMirror)
#pragma GCC unroll 32
                    for (int o = 0; o < CB; ++o)
                        Vec::store(ring + o * hn + qf + Rn, r[o][f]);
            }
        }
        else
        {
#pragma GCC unroll 32
            for (int o = 0; o < CB; ++o)
            {
                float* dst = layer_out + static_cast<long>(o0 + o) * stride + i;
#pragma GCC unroll 32
                for (int f = 0; f < F; ++f)
                    Vec::store(dst + f * N, r[o][f]);
            }
        }
    }
}

// out[o] = init[o] + sum over in of w[o * w_out + in * w_in] * src[in], for OB outputs on F vectors of frames
// starting at frame i; the sums run input by input.
template <int Cin, int OB, int F>
inline void matmul_group(const float* w, int w_out, int w_in, const float* init, const float* src, int stride, int i,
                         typename Vec::T (&acc)[OB][F])
{
    constexpr int N = Vec::N;
#pragma GCC unroll 32
    for (int o = 0; o < OB; ++o)
    {
        const typename Vec::T b = init != nullptr ? Vec::set1(init[o]) : Vec::zero();
#pragma GCC unroll 32
        for (int f = 0; f < F; ++f)
            acc[o][f] = b;
    }
    for (int in = 0; in < Cin; ++in)
    {
        typename Vec::T x[F];
#pragma GCC unroll 32
        for (int f = 0; f < F; ++f)
            x[f] = Vec::load(src + static_cast<long>(in) * stride + i + f * N);
#pragma GCC unroll 32
        for (int o = 0; o < OB; ++o)
        {
            const typename Vec::T wv = Vec::set1(w[o * w_out + in * w_in]);
#pragma GCC unroll 32
            for (int f = 0; f < F; ++f)
                acc[o][f] = Vec::fma(wv, x[f], acc[o][f]);
        }
    }
}

template <int C, int H, int OH, int FH>
inline void head_group(const XlLayerArray& arr, const float* head_acc, float* head_out, int stride, int i)
{
    for (int o0 = 0; o0 < H; o0 += OH)
    {
        typename Vec::T acc[OH][FH];
        matmul_group<C, OH, FH>(arr.head_rechannel.data() + static_cast<long>(o0) * C, C, 1,
                                arr.head_rechannel_bias.data() + o0, head_acc, stride, i, acc);
#pragma GCC unroll 32
        for (int o = 0; o < OH; ++o)
#pragma GCC unroll 32
            for (int f = 0; f < FH; ++f)
                Vec::store(head_out + static_cast<long>(o0 + o) * stride + i + f * Vec::N, acc[o][f]);
    }
}

// The rechannel 1x1 runs OB outputs on one vector of frames at a time, the head OH outputs on FH
// vectors; each product at most the registers the accumulators may take.
template <int C, int Cin, int H, int CB, int F, int OB, int OH, int FH>
void pass(XlLayerArray& arr, const float* input, const float* condition, float* head_acc, float* layer_out,
          float* head_out, int stride, int n)
{
    using T = typename Vec::T;
    constexpr int N = Vec::N;
    constexpr int L = N * F;
    constexpr int LH = N * FH;
    static_assert(L <= kFrameGroup && LH <= kFrameGroup, "a group must fit in the buffers' padding");
    static_assert(C % OB == 0, "rechannel chunks must divide the channels");
    static_assert(H % OH == 0, "head chunks must divide the head");
    const int D = static_cast<int>(arr.layers.size());
    alignas(64) float scratch[C * L];

    {
        XlLayer& first = arr.layers[0];
        const int R = first.history_mask + 1;
        float* rings = first.history.data() + kHistoryFront;
        for (int i = 0; i < n; i += N)
        {
            const int q = (first.history_pos + i) & first.history_mask;
            for (int o0 = 0; o0 < C; o0 += OB)
            {
                T acc[OB][1];
                matmul_group<Cin, OB, 1>(arr.rechannel.data() + o0, 1, C, nullptr, input, stride, i, acc);
#pragma GCC unroll 32
                for (int o = 0; o < OB; ++o)
                    store_ring(rings + static_cast<long>(o0 + o) * first.history_stride, q, R, acc[o][0]);
            }
        }
    }

    for (int l = 0; l < D; ++l)
    {
        XlLayer& layer = arr.layers[static_cast<std::size_t>(l)];
        const bool last = l == D - 1;
        XlLayer* next = last ? nullptr : &arr.layers[static_cast<std::size_t>(l) + 1];
        const bool residual = !(last && !arr.last_layer1x1);
        // The last frames in vectors of one, so that a short block computes at most a vector's
        // worth of frames past its end; on one vector, more outputs at once keep enough
        // multiply-adds in flight.
        int i = 0;
        for (; i + L <= n; i += L)
            layer_group<C, CB, F>(layer, next, layer_out, head_acc, condition, scratch, stride, i, residual);
        for (; i < n; i += N)
            layer_group<C, largest_divisor(C, Vec::single_vector_outputs), 1>(layer, next, layer_out, head_acc,
                                                                              condition, scratch, stride, i, residual);
        layer.history_pos = (layer.history_pos + n) & layer.history_mask;
    }

    int i = 0;
    for (; i + LH <= n; i += LH)
        head_group<C, H, OH, FH>(arr, head_acc, head_out, stride, i);
    for (; i < n; i += N)
        head_group<C, H, OH, 1>(arr, head_acc, head_out, stride, i);
}
