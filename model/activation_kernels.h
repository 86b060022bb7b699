#pragma once
// Per-value formulas of the activations and the vector kernels built on them. The scalar
// formulas have internal linkage so that the copy compiled for AVX2 never serves portable code.
// Every operation is a single correctly rounded float step (fma included), which is what makes
// the vector bodies and the scalar tails agree bit for bit.

#include <cmath>

namespace nam::activations::kernels
{
static inline float tanh_value(float x)
{
    const float hi = 7.905311f;
    float c = (hi < x) ? hi : x;
    c = (-hi > c) ? -hi : c;
    const float s = c * c;
    float p = std::fma(s, -2.7607684e-16f, 2.000188e-13f);
    p = std::fma(p, s, -8.604672e-11f);
    p = std::fma(p, s, 5.1222973e-08f);
    p = std::fma(p, s, 1.48572235e-05f);
    p = std::fma(p, s, 0.00063726195f);
    p = std::fma(p, s, 0.0048935246f);
    float q = std::fma(s, 1.1982584e-06f, 0.00011853471f);
    q = std::fma(q, s, 0.0022684347f);
    q = std::fma(q, s, 0.004893525f);
    const float r = (c * p) / q;
    return (std::fabs(x) < 0.0004f) ? x : r;
}

static inline float hardtanh_value(float x)
{
    const float lo = (-1.0f > x) ? -1.0f : x;
    return (1.0f < lo) ? 1.0f : lo;
}

static inline float fasttanh_value(float x)
{
    const float a = std::fabs(x);
    const float s = x * x;
    const float n = std::fma(s, std::fma(a, 0.82122666f, 0.89322984f), std::fma(a, 2.4555075f, 2.4555075f));
    const float numerator = n * x;
    const float t = std::fma(a, x * 0.8146427f, x);
    const float denominator = std::fma(std::fabs(t), s + 2.4450665f, 2.4450665f);
    return numerator / denominator;
}

static inline float leaky_relu_value(float x, float slope) { return x > 0.0f ? x : slope * x; }

static inline float hardswish_value(float x)
{
    const float y = x + 3.0f;
    float r = (6.0f < y) ? 6.0f : y;
    r = (y < 0.0f) ? 0.0f : r;
    return (x * r) * 0.16666667f;
}

static inline float leaky_hardtanh_value(float x, float min_val, float max_val, float min_slope, float max_slope)
{
    if (x < min_val)
        return std::fma(x - min_val, min_slope, min_val);
    if (x > max_val)
        return std::fma(x - max_val, max_slope, max_val);
    return x;
}

// Vector bodies (eight floats per step) with scalar tails; only after cpu_has_avx2_fma().
void tanh_avx2(float* data, int count);
// Sixteen floats per step, the same steps; only after avx512_usable().
void tanh_avx512(float* data, int count);
void hardtanh_avx2(float* data, int count);
void fasttanh_avx2(float* data, int count);
void leaky_relu_avx2(float* data, int count, float slope);
void hardswish_avx2(float* data, int count);
void leaky_hardtanh_avx2(float* data, int count, float min_val, float max_val, float min_slope, float max_slope);
} // namespace nam::activations::kernels
