#pragma once
// The fused multiply-add peak the model benchmarks measure themselves against, measured in the
// same run: twelve independent accumulators, so the loop is bound by FMA throughput alone.

#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace virn::bench
{
__attribute__((target("avx2,fma"))) inline float fmaLoop(long iterations)
{
    __m256 acc[12];
    for (int i = 0; i < 12; ++i)
        acc[i] = _mm256_set1_ps(static_cast<float>(i) * 1e-3f);
    const __m256 a = _mm256_set1_ps(0.999999f);
    const __m256 b = _mm256_set1_ps(1e-7f);
    for (long k = 0; k < iterations; ++k)
        for (int i = 0; i < 12; ++i)
            acc[i] = _mm256_fmadd_ps(acc[i], a, b);
    __m256 s = acc[0];
    for (int i = 1; i < 12; ++i)
        s = _mm256_add_ps(s, acc[i]);
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, s);
    return lanes[0];
}

// GCC 12's AVX-512 headers start some values from an undefined register and then warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f,fma"))) inline float fmaLoop512(long iterations)
{
    __m512 acc[12];
    for (int i = 0; i < 12; ++i)
        acc[i] = _mm512_set1_ps(static_cast<float>(i) * 1e-3f);
    const __m512 a = _mm512_set1_ps(0.999999f);
    const __m512 b = _mm512_set1_ps(1e-7f);
    for (long k = 0; k < iterations; ++k)
        for (int i = 0; i < 12; ++i)
            acc[i] = _mm512_fmadd_ps(acc[i], a, b);
    __m512 s = acc[0];
    for (int i = 1; i < 12; ++i)
        s = _mm512_add_ps(s, acc[i]);
    return _mm512_reduce_add_ps(s);
}
#pragma GCC diagnostic pop

inline bool hasAvx512() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"); }

// One core's multiply-adds per second in a loop of independent FMAs: the AVX2 loop, or with `widest`
// the widest this core runs (AVX-512 where it has it). Zero without AVX2 and FMA.
inline double measureFmaPeak(bool widest)
{
    if (!(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")))
        return 0.0;
    const bool wide = widest && hasAvx512();
    const double lanes = wide ? 16.0 : 8.0;
    const auto loop = [wide](long n) { return wide ? fmaLoop512(n) : fmaLoop(n); };
    // The best of many short runs, after a quarter of a second to bring the core to its working clock.
    constexpr long kIterations = 1 << 20;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(250))
        benchmark::DoNotOptimize(loop(kIterations));
    double best = 0.0;
    for (int run = 0; run < 40; ++run)
    {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(loop(kIterations));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, 12.0 * lanes * static_cast<double>(kIterations) / s);
    }
    return best;
}

// A benchmark program's main: the widest FMA peak is measured first into `peak`, for the cases'
// shares of it, and named in the run's context.
inline int runBenchmarksWithFmaPeak(int argc, char** argv, double& peak)
{
    peak = measureFmaPeak(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("fma_peak_widest_gmacs", std::to_string(peak * 1e-9));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace virn::bench
