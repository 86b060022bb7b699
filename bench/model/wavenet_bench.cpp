// WaveNet family throughput: rt_load at 48 kHz, ns_per_sample and peak_share, the multiply-adds per
// second achieved as a share of this core's fused multiply-add peak at its widest vectors (measured
// in the same run; see bench/RealTimeLoad.h); the cases held to the AVX2 kernels also give
// avx2_peak_share, their share of the AVX2 loop's peak of the same run. cpu_peak_share (and
// avx2_cpu_peak_share) count the thread's own CPU time instead of the wall clock's.

// The allocation counter below replaces the global operator new with malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/FmaPeak.h"
#include "bench/RealTimeLoad.h"
#include "model/loader.h"
#include "model/wavenet/conv_kernel.h"
#include "model/wavenet/wavenet_config.h"

namespace
{
using nlohmann::json;

std::atomic<long> g_allocations { 0 };
double g_peak_macs_per_second = 0.0;
double g_avx2_peak_macs_per_second = 0.0;

void BM_FmaPeak(benchmark::State& state)
{
    if (!(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")))
    {
        state.SkipWithError("no AVX2/FMA");
        return;
    }
    constexpr long kIterations = 1 << 16;
    for (auto _ : state)
    {
        long iterations = kIterations;
        benchmark::DoNotOptimize(iterations);
        benchmark::DoNotOptimize(virn::bench::fmaLoop(iterations));
    }
    const double macs = 12.0 * 8.0 * static_cast<double>(kIterations);
    state.counters["macs_per_s"] = benchmark::Counter(macs, benchmark::Counter::kIsIterationInvariantRate);
}

std::vector<float> weights(std::size_t n, float scale)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> w(n);
    for (auto& v : w)
        v = d(rng);
    return w;
}

json xl_config(int c0, int c1, int layers)
{
    std::vector<int> d;
    for (int i = 0; i < layers; ++i)
        d.push_back(1 << (layers == 22 ? (i < 12 ? i : i - 12) : i));
    json a = { { "input_size", 1 },      { "condition_size", 1 }, { "head_size", c1 },
               { "channels", c0 },       { "kernel_size", 3 },    { "dilations", d },
               { "activation", "Tanh" }, { "gated", false },      { "head_bias", false } };
    json b = { { "input_size", c0 },     { "condition_size", 1 }, { "head_size", 1 },
               { "channels", c1 },       { "kernel_size", 3 },    { "dilations", d },
               { "activation", "Tanh" }, { "gated", false },      { "head_bias", true } };
    return { { "layers", { a, b } }, { "head", nullptr }, { "head_scale", 0.02 } };
}

long xl_weights(int c0, int c1, int d)
{
    return (c0 + d * (4L * c0 * c0 + 3L * c0) + c1 * c0) + (c0 * c1 + d * (4L * c1 * c1 + 3L * c1) + c1 + 1) + 1;
}

json a2_config(int c)
{
    const int k[23] = { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
    const int d[23] = { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239 };
    json l = { { "input_size", 1 },
               { "condition_size", 1 },
               { "channels", c },
               { "bottleneck", c },
               { "kernel_sizes", std::vector<int>(k, k + 23) },
               { "dilations", std::vector<int>(d, d + 23) },
               { "layer1x1", { { "active", true }, { "groups", 1 } } },
               { "head", { { "out_channels", 1 }, { "kernel_size", 16 }, { "bias", true } } } };
    l["activation"] = json::array();
    for (int i = 0; i < 23; ++i)
        l["activation"].push_back({ { "type", "LeakyReLU" }, { "negative_slope", 0.01 } });
    return { { "layers", { l } }, { "head", nullptr }, { "head_scale", 0.5 } };
}

std::unique_ptr<nam::DSP> load(const json& config, const std::vector<float>& w)
{
    json root = { { "version", "0.5.4" },
                  { "architecture", "WaveNet" },
                  { "config", config },
                  { "weights", w },
                  { "sample_rate", 48000 } };
    return nam::model_from_json(root, 0);
}

void run(benchmark::State& state, std::unique_ptr<nam::DSP> model, long macs_per_sample, int block)
{
    model->reset_and_warm_up(48000.0, block);
    std::vector<float> in(static_cast<std::size_t>(block)), out(static_cast<std::size_t>(block));
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    for (auto& v : in)
        v = d(rng);
    float* ip = in.data();
    float* op = out.data();
    model->process(&ip, &op, block);
    const long before = g_allocations.load();
    const double cpu_started = virn::bench::threadCpuSeconds();
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        model->process(&ip, &op, block);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double cpu = virn::bench::threadCpuSeconds() - cpu_started;
    const long allocations = g_allocations.load() - before; // before the counters allocate
    load.report(state, block, 48000.0, static_cast<double>(macs_per_sample), g_peak_macs_per_second);
    if (state.counters.count("rt_load") != 0)
        state.counters["ns_per_sample"] = state.counters["rt_load"] * 1e9 / 48000.0;
    // The same share from the thread's own CPU time, for a machine shared with other work (the FMA
    // peak is the best of many short runs, which the sharing leaves untouched).
    const double frames = static_cast<double>(state.iterations()) * block;
    if (cpu > 0.0 && frames > 0.0 && g_peak_macs_per_second > 0.0)
        state.counters["cpu_peak_share"] = static_cast<double>(macs_per_sample) * frames / cpu / g_peak_macs_per_second;
    // The shares of the AVX2 loop's peak, for the kernels held to AVX2.
    if (nam::wavenet::kernels::cpu_has_avx2_fma() && !nam::wavenet::kernels::avx512_kernels_usable()
        && g_avx2_peak_macs_per_second > 0.0 && state.counters.count("peak_share") != 0)
    {
        const double to_avx2 = g_peak_macs_per_second / g_avx2_peak_macs_per_second;
        state.counters["avx2_peak_share"] = state.counters["peak_share"] * to_avx2;
        if (state.counters.count("cpu_peak_share") != 0)
            state.counters["avx2_cpu_peak_share"] = state.counters["cpu_peak_share"] * to_avx2;
    }
    state.counters["allocs_in_process"] = static_cast<double>(allocations);
}

// Multiply-adds per sample: every weight is used once per sample (biases counted too, a small excess).
// Arguments: channels of the first array (the second has half), layers an array, block size.
void xl(benchmark::State& s, bool avx2)
{
    const int c0 = static_cast<int>(s.range(0));
    const int d = static_cast<int>(s.range(1));
    const long n = xl_weights(c0, c0 / 2, d);
    // The AVX2 kernels where the core has AVX-512 ones, to show what the wider ones gain.
    nam::wavenet::kernels::hold_back_avx512_kernels(avx2);
    run(s, load(xl_config(c0, c0 / 2, d), weights(static_cast<std::size_t>(n), c0 == 16 ? 0.15f : 0.1f)), n,
        static_cast<int>(s.range(2)));
    nam::wavenet::kernels::hold_back_avx512_kernels(false);
}
void BM_XL(benchmark::State& s) { xl(s, false); }
void BM_XL_Avx2(benchmark::State& s) { xl(s, true); }
void BM_General_16_8_10(benchmark::State& s)
{
    const long n = xl_weights(16, 8, 10);
    auto cfg = nam::wavenet::parse_wavenet_config(xl_config(16, 8, 10), 48000.0);
    run(s, cfg.create(weights(static_cast<std::size_t>(n), 0.15f), 48000.0), n, static_cast<int>(s.range(0)));
}
void BM_A2_C8(benchmark::State& s)
{
    run(s, load(a2_config(8), weights(12146, 0.2f)), 12146, static_cast<int>(s.range(0)));
}
void BM_A2_C3(benchmark::State& s)
{
    run(s, load(a2_config(3), weights(1871, 0.2f)), 1871, static_cast<int>(s.range(0)));
}

} // namespace

// Counts heap allocations so that the benchmarks show that processing allocates nothing.
void* operator new(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK(BM_FmaPeak);
// Every XL shape at the host block of 128, the three shipped ones at other blocks as well.
void xl_cases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "c", "layers", "block" });
    for (int c0 : { 8, 16, 24, 32 })
        for (int d : { 10, 22 })
            b->Args({ c0, d, 128 });
    for (int block : { 32, 64, 512 })
    {
        b->Args({ 8, 10, block });
        b->Args({ 16, 10, block });
        b->Args({ 24, 10, block });
    }
}
BENCHMARK(BM_XL)->Apply(xl_cases);
BENCHMARK(BM_XL_Avx2)->Apply(xl_cases);
BENCHMARK(BM_General_16_8_10)->Arg(32)->Arg(64)->Arg(128)->Arg(512);
BENCHMARK(BM_A2_C8)->Arg(32)->Arg(64)->Arg(128)->Arg(512);
BENCHMARK(BM_A2_C3)->Arg(32)->Arg(64)->Arg(128)->Arg(512);

int main(int argc, char** argv)
{
    g_avx2_peak_macs_per_second = virn::bench::measureFmaPeak(false);
    benchmark::AddCustomContext("fma_peak_avx2_gmacs", std::to_string(g_avx2_peak_macs_per_second * 1e-9));
    return virn::bench::runBenchmarksWithFmaPeak(argc, argv, g_peak_macs_per_second);
}
