// Vector kernels of the activations: eight floats per step, the same single-rounding steps as
// the scalar formulas, which finish the tail.
#include <immintrin.h>

#include "model/activation_kernels.h"

namespace nam::activations::kernels
{
namespace
{
// -0.0f has only its sign bit set, and andnot clears that bit in each lane, giving the absolute
// value without a branch.
inline __m256 abs8(__m256 x) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x); }
} // namespace

// Also finishes the last 8 to 15 values for tanh_avx512. Any change to a constant or to the order
// of steps must be made in tanh_value and tanh_avx512 too, or results would depend on a value's
// position in the buffer.
void tanh_avx2(float* data, int count)
{
    const __m256 hi = _mm256_set1_ps(7.905311f);
    const __m256 lo = _mm256_set1_ps(-7.905311f);
    const __m256 tiny = _mm256_set1_ps(0.0004f);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 x = _mm256_loadu_ps(data + i);
        // Operand order matters: min and max return their second operand when either is NaN, so x
        // goes second and a NaN survives, as in the scalar formula. Swapped, it would turn into
        // the limit.
        __m256 c = _mm256_min_ps(hi, x);
        c = _mm256_max_ps(lo, c);
        const __m256 s = _mm256_mul_ps(c, c);
        __m256 p = _mm256_fmadd_ps(s, _mm256_set1_ps(-2.7607684e-16f), _mm256_set1_ps(2.000188e-13f));
        p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(-8.604672e-11f));
        p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(5.1222973e-08f));
        p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(1.48572235e-05f));
        p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(0.00063726195f));
        p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(0.0048935246f));
        __m256 q = _mm256_fmadd_ps(s, _mm256_set1_ps(1.1982584e-06f), _mm256_set1_ps(0.00011853471f));
        q = _mm256_fmadd_ps(q, s, _mm256_set1_ps(0.0022684347f));
        q = _mm256_fmadd_ps(q, s, _mm256_set1_ps(0.004893525f));
        const __m256 r = _mm256_div_ps(_mm256_mul_ps(c, p), q);
        // Compares the original x, not the clamped c. The ordered comparison is false for NaN, so
        // those lanes keep r, which is NaN as well.
        const __m256 is_tiny = _mm256_cmp_ps(abs8(x), tiny, _CMP_LT_OQ);
        _mm256_storeu_ps(data + i, _mm256_blendv_ps(r, x, is_tiny));
    }
    // At most 7 values remain: a count of 19 runs two vector steps and leaves elements 16 to 18.
    for (; i < count; ++i)
        data[i] = tanh_value(data[i]);
}

void hardtanh_avx2(float* data, int count)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 minus_one = _mm256_set1_ps(-1.0f);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 x = _mm256_loadu_ps(data + i);
        // The constants come first so that a NaN in x passes through both operations, matching
        // hardtanh_value.
        _mm256_storeu_ps(data + i, _mm256_min_ps(one, _mm256_max_ps(minus_one, x)));
    }
    for (; i < count; ++i)
        data[i] = hardtanh_value(data[i]);
}

void fasttanh_avx2(float* data, int count)
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 x = _mm256_loadu_ps(data + i);
        const __m256 a = abs8(x);
        const __m256 s = _mm256_mul_ps(x, x);
        // The nesting of fused steps mirrors fasttanh_value; splitting one into a multiply and an
        // add would round twice and could change the last bit.
        const __m256 n =
            _mm256_fmadd_ps(s, _mm256_fmadd_ps(a, _mm256_set1_ps(0.82122666f), _mm256_set1_ps(0.89322984f)),
                            _mm256_fmadd_ps(a, _mm256_set1_ps(2.4555075f), _mm256_set1_ps(2.4555075f)));
        const __m256 numerator = _mm256_mul_ps(n, x);
        const __m256 t = _mm256_fmadd_ps(a, _mm256_mul_ps(x, _mm256_set1_ps(0.8146427f)), x);
        // For finite terms this is at least 2.4450665, so zero input divides cleanly to 0. For x =
        // 1 the quotient is about 6.6255 / 8.6966 = 0.7618.
        const __m256 denominator =
            _mm256_fmadd_ps(abs8(t), _mm256_add_ps(s, _mm256_set1_ps(2.4450665f)), _mm256_set1_ps(2.4450665f));
        _mm256_storeu_ps(data + i, _mm256_div_ps(numerator, denominator));
    }
    for (; i < count; ++i)
        data[i] = fasttanh_value(data[i]);
}

void leaky_relu_avx2(float* data, int count, float slope)
{
    const __m256 k = _mm256_set1_ps(slope);
    const __m256 zero = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 x = _mm256_loadu_ps(data + i);
        const __m256 positive = _mm256_cmp_ps(x, zero, _CMP_GT_OQ);
        // blendv takes its second argument where the mask is set, so positive lanes keep x and the
        // rest, zero and NaN included, take the product: -2 with slope 0.01 gives -0.02.
        _mm256_storeu_ps(data + i, _mm256_blendv_ps(_mm256_mul_ps(k, x), x, positive));
    }
    for (; i < count; ++i)
        data[i] = leaky_relu_value(data[i], slope);
}

void hardswish_avx2(float* data, int count)
{
    const __m256 three = _mm256_set1_ps(3.0f);
    const __m256 six = _mm256_set1_ps(6.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 sixth = _mm256_set1_ps(0.16666667f);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 x = _mm256_loadu_ps(data + i);
        const __m256 y = _mm256_add_ps(x, three);
        __m256 r = _mm256_min_ps(six, y);
        // Zeroes lanes where x is below -3. Comparing and blending leaves a NaN in place, where a
        // max against zero could replace it. For x = 1, r is 4 and the result about 0.6667; from x
        // = 3 upwards r is 6 and x comes back nearly unchanged.
        r = _mm256_blendv_ps(r, zero, _mm256_cmp_ps(y, zero, _CMP_LT_OQ));
        _mm256_storeu_ps(data + i, _mm256_mul_ps(_mm256_mul_ps(x, r), sixth));
    }
    for (; i < count; ++i)
        data[i] = hardswish_value(data[i]);
}

void leaky_hardtanh_avx2(float* data, int count, float min_val, float max_val, float min_slope, float max_slope)
{
    const __m256 mn = _mm256_set1_ps(min_val);
    const __m256 mx = _mm256_set1_ps(max_val);
    const __m256 mn_slope = _mm256_set1_ps(min_slope);
    const __m256 mx_slope = _mm256_set1_ps(max_slope);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 x = _mm256_loadu_ps(data + i);
        // Both outer lines are computed for every lane and the blends below choose. With limits -1
        // and 1 and slopes of 0.01, x = 3 gives 1 + 2 * 0.01 = 1.02.
        const __m256 low = _mm256_fmadd_ps(_mm256_sub_ps(x, mn), mn_slope, mn);
        const __m256 high = _mm256_fmadd_ps(_mm256_sub_ps(x, mx), mx_slope, mx);
        __m256 r = _mm256_blendv_ps(x, high, _mm256_cmp_ps(x, mx, _CMP_GT_OQ));
        // Blended last so that the lower limit wins if a lane meets both conditions, which can
        // happen when min_val exceeds max_val; the scalar formula tests the lower limit first.
        r = _mm256_blendv_ps(r, low, _mm256_cmp_ps(x, mn, _CMP_LT_OQ));
        _mm256_storeu_ps(data + i, r);
    }
    for (; i < count; ++i)
        data[i] = leaky_hardtanh_value(data[i], min_val, max_val, min_slope, max_slope);
}
} // namespace nam::activations::kernels
