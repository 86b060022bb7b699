// The Linear model with a 10 s impulse response at 48 kHz (480000 taps), direct and partitioned,
// at blocks of 32 to 1024 frames, plus a typical 4096-tap cabinet response.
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
} // namespace

int main(int argc, char** argv)
{
    for (int block : {32, 64, 128, 256, 512, 1024})
    {
        benchmark::RegisterBenchmark("Linear/10s_ir/partitioned", linear, 480000, nam::LinearImplementation::PartitionedFft)
            ->Arg(block)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("Linear/10s_ir/direct", linear, 480000, nam::LinearImplementation::Direct)
            ->Arg(block)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
        benchmark::RegisterBenchmark("Linear/cab_4096/partitioned", linear, 4096, nam::LinearImplementation::PartitionedFft)
            ->Arg(block)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("Linear/cab_4096/direct", linear, 4096, nam::LinearImplementation::Direct)
            ->Arg(block)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
