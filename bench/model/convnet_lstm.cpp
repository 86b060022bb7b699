// rt_load at 48 kHz of a ConvNet (two stacks of dilations 1 to 256, batch
// normalisation, tanh) of 8, 16 and 32 channels, and of one-layer LSTMs of hidden size 16, 24
// and 32; the LSTMs also as fma_loop_macs: the time a sample takes, counted in multiply-adds of
// the AVX2 FMA loop measured in the same run.
#include <chrono>

#include "BenchSupport.h"
#include "bench/FmaPeak.h"
#include "model/activations.h"
#include "model/convnet.h"
#include "model/lstm.h"

namespace
{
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
}

void lstm(benchmark::State& state)
{
    const int hidden = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const size_t n = static_cast<size_t>(4 * hidden * (1 + hidden) + 6 * hidden + hidden + 1);
    nam::lstm::LSTM model(1, 1, 1, 1, hidden, virn_bench::random_values(n, 5, 0.3f), virn_bench::kRate);
    static const double peak = virn::bench::measureFmaPeak(false);
    const auto start = std::chrono::steady_clock::now();
    virn_bench::run_model(state, model, block);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double samples = static_cast<double>(state.iterations()) * block;
    if (samples > 0.0)
        state.counters["fma_loop_macs"] = seconds / samples * peak;
}
} // namespace

BENCHMARK(convnet)
    ->ArgsProduct({ { 8, 16, 32 }, { 64, 256, 1024 } })
    ->ArgNames({ "channels", "block" })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(lstm)
    ->ArgsProduct({ { 16, 24, 32 }, { 64, 256 } })
    ->ArgNames({ "hidden", "block" })
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
