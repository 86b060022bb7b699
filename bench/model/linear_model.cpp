// The Linear model with a 10 s impulse response at 48 kHz (480000 taps), direct and partitioned,
// at blocks of 32 to 1024 frames, plus a typical 4096-tap cabinet response, and the cost of a
// Reset that resamples a 10 s response.
#include "BenchSupport.h"
#include "model/linear.h"

namespace
{
void linear(benchmark::State& state, int taps, nam::LinearImplementation form)
{
    auto h = virn_bench::random_values(static_cast<size_t>(taps), 3, 0.01f);
    nam::Linear model(1, 1, taps, false, std::move(h), virn_bench::kRate, form);
    virn_bench::run_model(state, model, static_cast<int>(state.range(0)));
}
// Reset of a 10 s response recorded at another rate: the resampling (band-limited going down,
// interpolated going up) and the rebuilt partitioned state. Off the audio thread, but it decides
// how long loading a long impulse response takes.
void linear_reset(benchmark::State& state, double from_rate, double to_rate)
{
    const int taps = static_cast<int>(10.0 * from_rate);
    nam::Linear model(1, 1, taps, false, virn_bench::random_values(static_cast<size_t>(taps), 3, 0.01f), from_rate);
    model.set_warm_up_on_reset(false);
    for (auto _ : state)
        model.Reset(to_rate, 512);
    state.counters["taps_after"] = static_cast<double>(model.get_impulse_responses()[0].size());
}
} // namespace

int main(int argc, char** argv)
{
    for (int block : { 32, 64, 128, 256, 512, 1024 })
    {
        benchmark::RegisterBenchmark("Linear/10s_ir/partitioned", linear, 480000,
                                     nam::LinearImplementation::PartitionedFft)
            ->Arg(block)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("Linear/10s_ir/direct", linear, 480000, nam::LinearImplementation::Direct)
            ->Arg(block)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
        benchmark::RegisterBenchmark("Linear/cab_4096/partitioned", linear, 4096,
                                     nam::LinearImplementation::PartitionedFft)
            ->Arg(block)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("Linear/cab_4096/direct", linear, 4096, nam::LinearImplementation::Direct)
            ->Arg(block)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("Linear/reset_10s_ir/96k_to_48k", linear_reset, 96000.0, 48000.0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Linear/reset_10s_ir/48k_to_44k1", linear_reset, 48000.0, 44100.0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Linear/reset_10s_ir/44k1_to_48k", linear_reset, 44100.0, 48000.0)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
