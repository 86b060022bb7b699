// rt_load at 48 kHz (the share of one core) and peak_share (the multiply-adds per second as a share
// of the core's widest FMA loop, measured in the same run) of a ConvNet (two stacks of dilations 1
// to 256, batch normalisation, tanh) of 8, 16 and 32 channels, and of one-layer LSTMs of hidden
// size 16, 24 and 32 on each path (the widest the processor runs, AVX2, portable); the LSTMs also
// as fma_loop_macs: the time a sample takes, counted in multiply-adds of the AVX2 FMA loop measured
// in the same run.

#include <algorithm>
#include <chrono>
#include <string>

#include "BenchSupport.h"
#include "bench/FmaPeak.h"
#include "model/activations.h"
#include "model/convnet.h"
#include "model/lstm.h"
#include "model/wavenet/conv_kernel.h"

namespace
{
double g_avx2_peak = 0.0;   // multiply-adds per second of the AVX2 FMA loop at the start
double g_widest_peak = 0.0; // of the widest FMA loop this core runs

// Seconds per frame of the last run_model, from its rt_load.
double seconds_per_frame(const benchmark::State& state)
{
    const auto it = state.counters.find("rt_load");
    return it == state.counters.end() ? 0.0 : it->second.value / virn_bench::kRate;
}

// The AVX2 FMA loop's multiply-adds per second again, briefly, right after a case: the machine's
// load drifts, and the per-sample figure is the time against the loop measured beside it.
double nearby_avx2_peak()
{
    if (!(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")))
        return 0.0;
    constexpr long kIterations = 1 << 17;
    double best = 0.0;
    for (int run = 0; run < 24; ++run)
    {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(virn::bench::fmaLoop(kIterations));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, 12.0 * 8.0 * static_cast<double>(kIterations) / s);
    }
    return best;
}

void report_macs(benchmark::State& state, double macs_per_frame)
{
    const double s = seconds_per_frame(state);
    if (s > 0.0 && g_widest_peak > 0.0)
        state.counters["peak_share"] = macs_per_frame / s / g_widest_peak;
}

std::vector<int> standard_dilations()
{
    std::vector<int> d;
    for (int stack = 0; stack < 2; ++stack)
        for (int k = 1; k <= 256; k *= 2)
            d.push_back(k);
    return d;
}

void convnet(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const auto dilations = standard_dilations();
    std::vector<float> w;
    for (size_t b = 0; b < dilations.size(); ++b)
    {
        const int in = b == 0 ? 1 : channels;
        auto conv = virn_bench::random_values(static_cast<size_t>(2 * in * channels), static_cast<uint32_t>(b), 0.3f);
        w.insert(w.end(), conv.begin(), conv.end());
        w.insert(w.end(), static_cast<size_t>(channels), 0.0f); // mean
        w.insert(w.end(), static_cast<size_t>(channels), 1.0f); // variance
        w.insert(w.end(), static_cast<size_t>(channels), 1.0f); // weight
        w.insert(w.end(), static_cast<size_t>(channels), 0.0f); // bias
        w.push_back(1e-5f);
    }
    w.insert(w.end(), static_cast<size_t>(channels + 1), 0.1f);
    nam::convnet::ConvNet model(1, 1, channels, dilations, true, nam::ActivationConfig(nam::ActivationType::Tanh), w,
                                virn_bench::kRate, 1);
    virn_bench::run_model(state, model, block);
    // Two taps of each block's convolution and the head; the normalisation folds into the bias.
    double macs = static_cast<double>(channels + 1);
    for (size_t b = 0; b < dilations.size(); ++b)
        macs += 2.0 * (b == 0 ? 1 : channels) * channels;
    report_macs(state, macs);
}

// path 0: the widest kernels the processor runs, 1: AVX2, 2: portable.
void lstm(benchmark::State& state)
{
    const int hidden = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const int path = static_cast<int>(state.range(2));
    const size_t n = static_cast<size_t>(4 * hidden * (1 + hidden) + 6 * hidden + hidden + 1);
    nam::wavenet::kernels::hold_back_avx512_kernels(path == 1);
    nam::wavenet::kernels::force_portable_kernels(path == 2);
    nam::lstm::LSTM model(1, 1, 1, 1, hidden, virn_bench::random_values(n, 5, 0.3f), virn_bench::kRate);
    virn_bench::run_model(state, model, block);
    nam::wavenet::kernels::hold_back_avx512_kernels(false);
    nam::wavenet::kernels::force_portable_kernels(false);
    report_macs(state, 4.0 * hidden * (hidden + 1) + hidden);
    state.counters["fma_loop_macs"] = seconds_per_frame(state) * nearby_avx2_peak();
}
} // namespace

BENCHMARK(convnet)
    ->ArgsProduct({ { 8, 16, 32 }, { 64, 256, 1024 } })
    ->ArgNames({ "channels", "block" })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(lstm)
    ->ArgsProduct({ { 16, 24, 32 }, { 64, 256 }, { 0, 1, 2 } })
    ->ArgNames({ "hidden", "block", "path" })
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    g_avx2_peak = virn::bench::measureFmaPeak(false);
    g_widest_peak = virn::bench::measureFmaPeak(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("fma_peak_avx2_gmacs", std::to_string(g_avx2_peak * 1e-9));
    benchmark::AddCustomContext("fma_peak_widest_gmacs", std::to_string(g_widest_peak * 1e-9));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
