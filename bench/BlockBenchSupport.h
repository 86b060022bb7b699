#pragma once

// What the block benchmarks of the program share: the per-block counters and a main that keeps
// the framework's message manager alive while the benchmarks run.

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <chrono>

namespace virn::bench
{
// Counters: block_time is the cost of one block (printed with its unit, e.g. "126.3us");
// realtime_x is audio seconds processed per second of wall time at `rate`, so Google
// Benchmark prints it as a rate ("10.56/s" reads "10.56 times real time").
inline void reportBlockCost(benchmark::State& state, int block, double rate)
{
    const double blocks = static_cast<double>(state.iterations());
    state.counters["block_time"] =
        benchmark::Counter(blocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter(blocks * block / rate, benchmark::Counter::kIsRate);
}

// The same costs measured on the wall clock from `started` (taken just before the loop), as
// plain numbers: rt_factor (audio seconds per wall second), pct_of_realtime and us_per_block.
inline void reportWallClockCost(benchmark::State& state, std::chrono::steady_clock::time_point started, int block,
                                double rate)
{
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double audioSeconds = double(state.iterations()) * block / rate;
    if (wall > 0.0 && state.iterations() > 0)
    {
        state.counters["rt_factor"] = audioSeconds / wall;
        state.counters["pct_of_realtime"] = 100.0 * wall / audioSeconds;
        state.counters["us_per_block"] = 1e6 * wall / double(state.iterations());
    }
}

// VIRN_BENCH_CAPTURE names another capture; otherwise the real test capture is looked for in a
// shared/testdata folder beside one of the executable's ancestors.
inline juce::File benchCaptureFile()
{
    if (const auto env = juce::SystemStats::getEnvironmentVariable("VIRN_BENCH_CAPTURE", {}); env.isNotEmpty())
        return juce::File(env);
    const juce::String relative = "shared/testdata/captures/pantheon-od1-bal-up-a1.nam";
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    for (int up = 0; up < 6; ++up, folder = folder.getParentDirectory())
        if (const auto f = folder.getChildFile(relative); f.existsAsFile())
            return f;
    return juce::File("/work").getChildFile(relative);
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
