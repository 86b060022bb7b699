// The real FFT forward and back on each of its loops (portable, AVX2, AVX-512 where the processor
// runs them) at the sizes the convolvers use. peak_share counts a radix-2 transform of n reals
// as (n / 4) log2(n / 2) complex butterflies of four multiply-adds, plus the n / 2 bins of the
// real split (four each), both ways, against this core's widest FMA loop measured first in the
// same run (fma_peak_gmacs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <vector>

#include "bench/FmaPeak.h"
#include "model/real_fft.h"

namespace
{
double g_peak = 0.0;

void RealFftForwardAndInverse(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto kernels = static_cast<nam::FftKernels>(state.range(1));
    nam::RealFft fft(n);
    if (!fft.use_kernels(kernels))
    {
        state.SkipWithError("this processor lacks the loop");
        return;
    }
    std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = std::sin(0.01f * static_cast<float>(i));
    std::vector<std::complex<float>> bins(static_cast<size_t>(n / 2 + 1));
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        fft.forward(x.data(), bins.data());
        fft.inverse(bins.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    }
    const double macs = 2.0 * (n / 4.0 * std::log2(n / 2.0) * 4.0 + n / 2.0 * 4.0);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["fma_peak_gmacs"] = g_peak * 1e-9;
    if (wall > 0.0 && g_peak > 0.0)
        state.counters["peak_share"] = macs * static_cast<double>(state.iterations()) / wall / g_peak;
}
} // namespace

BENCHMARK(RealFftForwardAndInverse)
    ->ArgsProduct({ { 128, 256, 1024, 4096, 16384 }, { 0, 1, 2 } })
    ->ArgNames({ "n", "loop" });

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithFmaPeak(argc, argv, g_peak); }
