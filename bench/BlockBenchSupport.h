#pragma once

// What the block benchmarks of the program share: the per-block counters and a main that keeps
// the framework's message manager alive while the benchmarks run.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace virn::bench
{
// Counters: block_time is the cost of one block (printed with its unit, e.g. "126.3us");
// realtime_x is audio seconds processed per second of wall time at `rate`, so Google
// Benchmark prints it as a rate ("10.56/s" reads "10.56 times real time").
inline void reportBlockCost(benchmark::State& state, int block, double rate)
{
    const double blocks = static_cast<double>(state.iterations());
    state.counters["block_time"] = benchmark::Counter(blocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter(blocks * block / rate, benchmark::Counter::kIsRate);
}

// The processor's timers and asynchronous updates need the framework's message manager.
inline int runBenchmarksWithJuce(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace virn::bench
