#include <immintrin.h>

#include "model/lstm_kernels.h"

namespace nam::lstm::kernels
{
namespace
{
// A constant loaded where it is used. Sixteen registers cannot hold the activations' thirty
// constants beside a chunk's sums; left to itself the compiler keeps the constants and spills the
// sums, which puts a store and a load into every multiply-add chain.
inline __m256 constant8(float v)
{
    __m256 r = _mm256_set1_ps(v);
    __asm__ volatile("" : "+x"(r));
    return r;
}

// 1 + e^-x: x = -(k ln 2 + r) with |r| <= ln 2 / 2, e^r by its series to the seventh power
// (evaluated in a tree, since the step's speed is its latency), 2^k put into the exponent. x is
// held to [-40, 87]: beyond, the sigmoid is 0 or 1 to well within a millionth, 2^k stays a normal
// float, and the block kernels multiply three of these without overflow.
inline __m256 one_plus_exp_neg8(__m256 x)
{
    x = _mm256_min_ps(_mm256_max_ps(x, constant8(-40.0f)), constant8(87.0f));
    const __m256 k = _mm256_round_ps(_mm256_mul_ps(x, constant8(-1.44269504088896341f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 r = _mm256_fnmsub_ps(k, constant8(0.693147180559945f), x);
    const __m256 r2 = _mm256_mul_ps(r, r);
    const __m256 a0 = _mm256_add_ps(r, constant8(1.0f));
    const __m256 a1 = _mm256_fmadd_ps(r, constant8(1.0f / 6.0f), constant8(0.5f));
    const __m256 a2 = _mm256_fmadd_ps(r, constant8(1.0f / 120.0f), constant8(1.0f / 24.0f));
    const __m256 a3 = _mm256_fmadd_ps(r, constant8(1.0f / 5040.0f), constant8(1.0f / 720.0f));
    const __m256 r4 = _mm256_mul_ps(r2, r2);
    const __m256 b0 = _mm256_fmadd_ps(a1, r2, a0);
    const __m256 b1 = _mm256_fmadd_ps(a3, r2, a2);
    const __m256 e = _mm256_fmadd_ps(b1, r4, b0);
    const __m256i scale = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(k), _mm256_set1_epi32(127)), 23);
    return _mm256_fmadd_ps(_mm256_castsi256_ps(scale), e, constant8(1.0f));
}

// tanh as the rational function c P(c^2) / Q(c^2) of the program's Tanh activation, c = x held to
// +-7.905311, with both polynomials evaluated in a tree.
struct Rational8
{
    __m256 numerator;   // c P(c^2)
    __m256 denominator; // Q(c^2), at least 0.0049
};

inline Rational8 tanh_parts8(__m256 x)
{
    // The square is held to the clamp's square rather than taken of the clamped value: the same
    // numbers, with the clamp beside the polynomials instead of in front of them.
    const __m256 c = _mm256_min_ps(_mm256_max_ps(x, constant8(-7.905311f)), constant8(7.905311f));
    const __m256 s = _mm256_min_ps(_mm256_mul_ps(x, x), constant8(7.905311f * 7.905311f));
    const __m256 s2 = _mm256_mul_ps(s, s);
    const __m256 p0 = _mm256_fmadd_ps(s, constant8(0.00063726195f), constant8(0.0048935246f));
    const __m256 p1 = _mm256_fmadd_ps(s, constant8(5.1222973e-08f), constant8(1.48572235e-05f));
    const __m256 p2 = _mm256_fmadd_ps(s, constant8(2.000188e-13f), constant8(-8.604672e-11f));
    const __m256 s4 = _mm256_mul_ps(s2, s2);
    const __m256 q0 = _mm256_fmadd_ps(s, constant8(0.0022684347f), constant8(0.004893525f));
    const __m256 q1 = _mm256_fmadd_ps(s, constant8(1.1982584e-06f), constant8(0.00011853471f));
    const __m256 u0 = _mm256_fmadd_ps(p1, s2, p0);
    const __m256 u1 = _mm256_fmadd_ps(s2, constant8(-2.7607684e-16f), p2);
    const __m256 p = _mm256_fmadd_ps(u1, s4, u0);
    return { _mm256_mul_ps(c, p), _mm256_fmadd_ps(q1, s2, q0) };
}

inline __m256 sigmoid8(__m256 x) { return _mm256_div_ps(constant8(1.0f), one_plus_exp_neg8(x)); }

inline __m256 tanh8(__m256 x)
{
    const Rational8 t = tanh_parts8(x);
    return _mm256_div_ps(t.numerator, t.denominator);
}

// One unit chunk's new cell and hidden state from its gate sums, with two divisions: the forget
// and input terms over one common denominator, sigmoid(o) tanh(c) over another.
//   c' = c / (1 + e^-f) + tanh(g) / (1 + e^-i) = (c Qg Di + Ng Df) / (Df Qg Di)
//   h  = tanh(c') / (1 + e^-o)                 = Nc / (Qc Do)
struct CellUpdate8
{
    __m256 c;
    __m256 h;
};

inline CellUpdate8 update8(__m256 gi, __m256 gf, __m256 gg, __m256 go, __m256 c)
{
    const __m256 di = one_plus_exp_neg8(gi);
    const __m256 df = one_plus_exp_neg8(gf);
    const __m256 dout = one_plus_exp_neg8(go);
    const Rational8 tg = tanh_parts8(gg);
    const __m256 a = _mm256_mul_ps(tg.denominator, di);
    const __m256 n = _mm256_fmadd_ps(c, a, _mm256_mul_ps(tg.numerator, df));
    const __m256 cn = _mm256_div_ps(n, _mm256_mul_ps(a, df));
    const Rational8 tc = tanh_parts8(cn);
    return { cn, _mm256_div_ps(tc.numerator, _mm256_mul_ps(tc.denominator, dout)) };
}

// Gate rows [8 * first, 8 * (first + NV)) of one step: bias plus every column times its input.
template <int NV> inline void gate_rows(const CellStep& s, int first)
{
    const int R = s.rows_padded;
    __m256 acc[NV];
    for (int v = 0; v < NV; ++v)
        acc[v] = _mm256_loadu_ps(s.bias + 8 * (first + v));
    const float* w = s.weights + 8 * first;
    for (int k = 0; k < s.columns; ++k)
    {
        const __m256 x = _mm256_broadcast_ss(s.xh + k);
        for (int v = 0; v < NV; ++v)
            acc[v] = _mm256_fmadd_ps(_mm256_loadu_ps(w + static_cast<long>(k) * R + 8 * v), x, acc[v]);
    }
    for (int v = 0; v < NV; ++v)
        _mm256_storeu_ps(s.gates + 8 * (first + v), acc[v]);
}
} // namespace

void step_avx2(const CellStep& s)
{
    // Up to eight accumulators at a time keep the weights streaming while the sums stay in registers.
    int first = 0;
    const int vectors = s.rows_padded / 8;
    for (; first + 8 <= vectors; first += 8)
        gate_rows<8>(s, first);
    switch (vectors - first)
    {
    case 7:
        gate_rows<7>(s, first);
        break;
    case 6:
        gate_rows<6>(s, first);
        break;
    case 5:
        gate_rows<5>(s, first);
        break;
    case 4:
        gate_rows<4>(s, first);
        break;
    case 3:
        gate_rows<3>(s, first);
        break;
    case 2:
        gate_rows<2>(s, first);
        break;
    case 1:
        gate_rows<1>(s, first);
        break;
    default:
        break;
    }

    const int H = s.hidden;
    const int I = s.columns - H;
    const float* g = s.gates;
    int j = 0;
    for (; j + 8 <= H; j += 8)
    {
        const CellUpdate8 u =
            update8(_mm256_loadu_ps(g + j), _mm256_loadu_ps(g + H + j), _mm256_loadu_ps(g + 2 * H + j),
                    _mm256_loadu_ps(g + 3 * H + j), _mm256_loadu_ps(s.cell + j));
        _mm256_storeu_ps(s.cell + j, u.c);
        _mm256_storeu_ps(s.xh + I + j, u.h);
    }
    if (j < H)
    {
        // The last few units through eight-lane copies, so every unit sees the same arithmetic.
        alignas(32) float gi[8] = {}, gf[8] = {}, gg[8] = {}, go[8] = {}, cc[8] = {}, h[8];
        const int n = H - j;
        for (int u = 0; u < n; ++u)
        {
            gi[u] = g[j + u];
            gf[u] = g[H + j + u];
            gg[u] = g[2 * H + j + u];
            go[u] = g[3 * H + j + u];
            cc[u] = s.cell[j + u];
        }
        const CellUpdate8 u =
            update8(_mm256_load_ps(gi), _mm256_load_ps(gf), _mm256_load_ps(gg), _mm256_load_ps(go), _mm256_load_ps(cc));
        _mm256_store_ps(cc, u.c);
        _mm256_store_ps(h, u.h);
        for (int k = 0; k < n; ++k)
        {
            s.cell[j + k] = cc[k];
            s.xh[I + j + k] = h[k];
        }
    }
}

namespace
{
// The block kernel for U hidden units (a multiple of 8): U / 8 chunks of eight units, each four
// gate vectors. A few columns' sums in a second set of accumulators shorten the chains where
// there are registers to spare.
template <int U> void run_block(const PackedBlock& p, const float* in, float* out, int frames, float* hs, float* cs)
{
    constexpr int NH = U / 8;
    constexpr int V = 4 * NH;
    constexpr int S = V <= 4 ? 2 : 1;
    constexpr long kLanes = 8L * V;
    const int H = p.hidden;
    alignas(32) float hv[U] = {};
    alignas(32) float cv[U] = {};
    for (int u = 0; u < H; ++u)
    {
        hv[u] = hs[u];
        cv[u] = cs[u];
    }
    __m256 h[NH], c[NH];
#pragma GCC unroll 8
    for (int q = 0; q < NH; ++q)
    {
        h[q] = _mm256_load_ps(hv + 8 * q);
        c[q] = _mm256_load_ps(cv + 8 * q);
    }
    const float* const w = p.recurrent;
    const float* const wi = p.input;
    const float* const wb = p.bias;
    const float* const head = p.head;
    for (int t = 0; t < frames; ++t)
    {
        __m256 acc[S][V];
        const __m256 x = _mm256_set1_ps(in[t]);
#pragma GCC unroll 32
        for (int v = 0; v < V; ++v)
            acc[0][v] = _mm256_fmadd_ps(_mm256_load_ps(wi + 8 * v), x, _mm256_load_ps(wb + 8 * v));
#pragma GCC unroll 64
        for (int col = 0; col < U; ++col)
        {
            const int set = col % S;
            const __m256 hb = _mm256_permutevar8x32_ps(h[col / 8], _mm256_set1_epi32(col % 8));
            const float* wc = w + col * kLanes;
#pragma GCC unroll 32
            for (int v = 0; v < V; ++v)
                acc[set][v] = (set != 0 && col < S) ? _mm256_mul_ps(_mm256_load_ps(wc + 8 * v), hb)
                                                    : _mm256_fmadd_ps(_mm256_load_ps(wc + 8 * v), hb, acc[set][v]);
        }
#pragma GCC unroll 8
        for (int q = 0; q < NH; ++q)
        {
            __m256 g[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                g[k] = S > 1 ? _mm256_add_ps(acc[0][4 * q + k], acc[S - 1][4 * q + k]) : acc[0][4 * q + k];
            const CellUpdate8 u = update8(g[0], g[1], g[2], g[3], c[q]);
            c[q] = u.c;
            h[q] = u.h;
        }
        __m256 y = _mm256_mul_ps(_mm256_load_ps(head), h[0]);
#pragma GCC unroll 8
        for (int q = 1; q < NH; ++q)
            y = _mm256_fmadd_ps(_mm256_load_ps(head + 8 * q), h[q], y);
        __m128 sum = _mm_add_ps(_mm256_castps256_ps128(y), _mm256_extractf128_ps(y, 1));
        sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
        sum = _mm_add_ss(sum, _mm_movehdup_ps(sum));
        out[t] = _mm_cvtss_f32(sum) + p.head_bias;
    }
#pragma GCC unroll 8
    for (int q = 0; q < NH; ++q)
    {
        _mm256_store_ps(hv + 8 * q, h[q]);
        _mm256_store_ps(cv + 8 * q, c[q]);
    }
    for (int u = 0; u < H; ++u)
    {
        hs[u] = hv[u];
        cs[u] = cv[u];
    }
}

// Beyond sixteen units the sums of every gate would not fit the sixteen registers: the sums one
// chunk of eight units at a time (two sets of accumulators each) into a buffer, then every chunk's
// update. The updates are long chains of few operations, so they overlap one another well; the
// sums are many short chains, which a chunk's update in between would hold up.
template <int U>
void run_block_chunked(const PackedBlock& p, const float* in, float* out, int frames, float* hs, float* cs)
{
    constexpr int NH = U / 8;
    constexpr int S = 2;
    constexpr long kLanes = 32L * NH;
    const int H = p.hidden;
    alignas(32) float hv[U] = {};
    alignas(32) float cv[U] = {};
    alignas(32) float gates[4 * U];
    for (int u = 0; u < H; ++u)
    {
        hv[u] = hs[u];
        cv[u] = cs[u];
    }
    const float* const w = p.recurrent;
    const float* const wi = p.input;
    const float* const wb = p.bias;
    const float* const head = p.head;
    for (int t = 0; t < frames; ++t)
    {
#pragma GCC unroll 8
        for (int q = 0; q < NH; ++q)
        {
            __m256 acc[S][4];
            const __m256 x = _mm256_set1_ps(in[t]);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                acc[0][k] =
                    _mm256_fmadd_ps(_mm256_load_ps(wi + 8 * (4 * q + k)), x, _mm256_load_ps(wb + 8 * (4 * q + k)));
#pragma GCC unroll 64
            for (int col = 0; col < U; ++col)
            {
                const int set = col % S;
                const __m256 hb = _mm256_broadcast_ss(hv + col);
                const float* wc = w + col * kLanes + 32 * q;
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k)
                    acc[set][k] = (set != 0 && col < S) ? _mm256_mul_ps(_mm256_load_ps(wc + 8 * k), hb)
                                                        : _mm256_fmadd_ps(_mm256_load_ps(wc + 8 * k), hb, acc[set][k]);
            }
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                _mm256_store_ps(gates + 8 * (4 * q + k), _mm256_add_ps(acc[0][k], acc[1][k]));
        }
        __m256 y = _mm256_setzero_ps();
#pragma GCC unroll 8
        for (int q = 0; q < NH; ++q)
        {
            const float* g = gates + 32 * q;
            const CellUpdate8 u = update8(_mm256_load_ps(g), _mm256_load_ps(g + 8), _mm256_load_ps(g + 16),
                                          _mm256_load_ps(g + 24), _mm256_load_ps(cv + 8 * q));
            _mm256_store_ps(cv + 8 * q, u.c);
            _mm256_store_ps(hv + 8 * q, u.h);
            y = _mm256_fmadd_ps(_mm256_load_ps(head + 8 * q), u.h, y);
        }
        __m128 sum = _mm_add_ps(_mm256_castps256_ps128(y), _mm256_extractf128_ps(y, 1));
        sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
        sum = _mm_add_ss(sum, _mm_movehdup_ps(sum));
        out[t] = _mm_cvtss_f32(sum) + p.head_bias;
    }
    for (int u = 0; u < H; ++u)
    {
        hs[u] = hv[u];
        cs[u] = cv[u];
    }
}
} // namespace

BlockFunction block_avx2(int units)
{
    switch (units)
    {
    case 8:
        return run_block<8>;
    case 16:
        return run_block<16>;
    case 24:
        return run_block_chunked<24>;
    case 32:
        return run_block_chunked<32>;
    case 40:
        return run_block_chunked<40>;
    case 48:
        return run_block_chunked<48>;
    case 56:
        return run_block_chunked<56>;
    case 64:
        return run_block_chunked<64>;
    default:
        return nullptr;
    }
}

float fast_sigmoid_avx2(float x) { return _mm256_cvtss_f32(sigmoid8(_mm256_set1_ps(x))); }
float fast_tanh_avx2(float x) { return _mm256_cvtss_f32(tanh8(_mm256_set1_ps(x))); }
} // namespace nam::lstm::kernels
