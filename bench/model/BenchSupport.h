#pragma once
// Shared pieces of the model benchmarks: random weights and a driver that runs a model over
// blocks at 48 kHz and reports rt_load (bench/RealTimeLoad.h).

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/RealTimeLoad.h"
#include "model/dsp.h"

namespace virn_bench
{
constexpr double kRate = 48000.0;

inline std::vector<float> random_values(size_t n, uint32_t seed, float amplitude)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// Processes blocks of `block` frames of a noise input; the time columns are per block.
inline void run_model(benchmark::State& state, nam::DSP& model, int block)
{
    model.reset_and_warm_up(kRate, block);
    const int in = model.get_in_channels();
    const int out = model.get_out_channels();
    std::vector<std::vector<float>> input(static_cast<size_t>(in),
                                          random_values(static_cast<size_t>(block) * 16, 7, 0.5f));
    std::vector<std::vector<float>> output(static_cast<size_t>(out), std::vector<float>(static_cast<size_t>(block)));
    std::vector<float*> ip(static_cast<size_t>(in)), op(static_cast<size_t>(out));
    for (size_t c = 0; c < op.size(); ++c)
        op[c] = output[c].data();
    size_t step = 0;
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        for (size_t c = 0; c < ip.size(); ++c)
            ip[c] = input[c].data() + static_cast<size_t>(block) * (step % 16);
        model.process(ip.data(), op.data(), block);
        benchmark::DoNotOptimize(output[0][0]);
        benchmark::ClobberMemory();
        ++step;
    }
    load.report(state, block, kRate);
    state.counters["block_frames"] = block;
}
} // namespace virn_bench
