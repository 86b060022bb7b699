// The capture's noise guards on the audio thread. The whistle tracker's cost is uneven: most
// blocks run only its notches, but the block that holds a hop boundary while the player is
// silent also takes the window's transform and, every eighth time, the peak search. Measured:
//
//   whistleAnalysisBlock  CPU time of the costliest block from a hop boundary to half a hop on
//                         (one hop per iteration), and budget_share: that time over the block's
//                         duration (above 1.0 that block cannot be on time)
//   whistleNotchBlocks    every block in turn with the notch bank full (32 notches): rt_load
//   hissLimiterBlocks     the eighth-order low-pass on every block: rt_load
#include "engines/capture/HissLimiter.h"
#include "engines/capture/WhistleTracker.h"

#include <benchmark/benchmark.h>

#include "RealTimeLoad.h"

#include <cmath>
#include <vector>

namespace
{
// A silent player (the input far below the tracker's ceiling) and an output holding `tones`
// steady faint tones in the search band over a little noise.
struct QuietOutput
{
    double rate;
    int tones;
    long n = 0;
    uint32_t noise = 1;

    void fill(std::vector<float>& x)
    {
        for (auto& v : x)
        {
            double s = 0.0;
            for (int k = 0; k < tones; ++k)
                s += 1e-4 * std::sin(2.0 * M_PI * (1500.0 + 130.0 * k) * static_cast<double>(n) / rate);
            noise = noise * 1664525u + 1013904223u;
            v = static_cast<float>(s + 1e-5 * (static_cast<double>(noise) / 4294967296.0 - 0.5));
            ++n;
        }
    }
};

void feed(virn::WhistleTracker& tracker, QuietOutput& out, std::vector<float>& x)
{
    const int block = static_cast<int>(x.size());
    out.fill(x);
    tracker.addInputBlock(1e-9 * block, block);
    tracker.process(x.data(), block, true);
}

void whistleAnalysisBlock(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const double rate = static_cast<double>(state.range(1));
    virn::WhistleTracker tracker;
    tracker.setUp(rate);
    QuietOutput out { rate, 1 };
    std::vector<float> x(static_cast<size_t>(block));
    const long hop = tracker.getHop();
    double worst = 0.0, total = 0.0;
    for (auto _ : state)
    {
        // Untimed blocks up to the next one that crosses a hop boundary, then the costliest of
        // the blocks from there to half a hop on, which the analysis of that hop may share.
        while ((out.n % hop) + block < hop)
            feed(tracker, out, x);
        double costliest = 0.0;
        for (long played = 0; played <= hop / 2; played += block)
        {
            const double start = virn::bench::threadCpuSeconds();
            feed(tracker, out, x);
            costliest = std::max(costliest, virn::bench::threadCpuSeconds() - start);
        }
        state.SetIterationTime(costliest);
        total += costliest;
        worst = std::max(worst, costliest);
        benchmark::DoNotOptimize(x.data());
    }
    const double duration = block / rate;
    state.counters["budget_share"] = total / static_cast<double>(state.iterations()) / duration;
    state.counters["worst_budget_share"] = worst / duration;
    state.counters["analyses"] = tracker.getFramesAnalysed();
}

void whistleNotchBlocks(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const double rate = 48000.0;
    virn::WhistleTracker tracker;
    tracker.setUp(rate);
    QuietOutput out { rate, 32 };
    std::vector<float> x(static_cast<size_t>(block));
    while (tracker.activeNotchCount() < 32 && out.n < static_cast<long>(60.0 * rate))
        feed(tracker, out, x);
    // Played notes from here on: the input is above the ceiling, so no analysis runs.
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        out.fill(x);
        tracker.addInputBlock(1e-2 * block, block);
        tracker.process(x.data(), block, true);
        benchmark::DoNotOptimize(x.data());
    }
    load.report(state, block, rate);
    state.counters["notches"] = tracker.activeNotchCount();
}

void hissLimiterBlocks(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const double rate = 48000.0;
    virn::HissLimiter limiter;
    QuietOutput out { rate, 4 };
    std::vector<float> x(static_cast<size_t>(block));
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        out.fill(x);
        limiter.process(x.data(), block, 8124.0f, rate);
        benchmark::DoNotOptimize(x.data());
    }
    load.report(state, block, rate);
}
} // namespace

BENCHMARK(whistleAnalysisBlock)
    ->ArgNames({ "block", "rate" })
    ->ArgsProduct({ { 32, 64, 256, 2048 }, { 44100, 48000, 96000 } })
    ->UseManualTime()
    ->Iterations(48)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(whistleNotchBlocks)->ArgName("block")->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(hissLimiterBlocks)->ArgName("block")->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
