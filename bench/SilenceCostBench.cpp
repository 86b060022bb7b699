// What the default rig costs while nobody plays: the whole processor (chain A with its chain B)
// on exact silence after five seconds of it (every stage that may sleep has had the time to),
// beside the same rig on a 110 Hz sine. Arguments: the rate, then the block (128, and a host's
// block of 1024 at 48 and 96 kHz).
//
//   rt_load   the share of one core the block takes (bench/RealTimeLoad.h), which is the share
//             of the machine's peak this measure reports
//   vs_played (the silent cases) rt_load on silence over rt_load of the same rig played, both
//             measured in this run
#include <benchmark/benchmark.h>

#include "bench/BlockBenchSupport.h"
#include "processor/VirnProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>

namespace
{
std::unique_ptr<virn::VirnProcessor> preparedDefaultRig(double benchRate, int benchBlock)
{
    auto p = std::make_unique<virn::VirnProcessor>(false);
    p->setPlayConfigDetails(2, 2, benchRate, benchBlock);
    p->prepareToPlay(benchRate, benchBlock);
    return p;
}

// Seconds of one block of the given kind, averaged over `blocks` after `warmUpSeconds`.
double blockSeconds(virn::VirnProcessor& p, double benchRate, int benchBlock, bool silent, double warmUpSeconds,
                    int blocks)
{
    juce::AudioBuffer<float> buffer(2, benchBlock);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const double step = 2.0 * 3.14159265358979 * 110.0 / benchRate;
    const auto fill = [&] {
        for (int i = 0; i < benchBlock; ++i, phase += step)
        {
            const float x = silent ? 0.0f : 0.3f * float(std::sin(phase));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
    };
    for (int b = 0; b < static_cast<int>(warmUpSeconds * benchRate / benchBlock); ++b)
    {
        fill();
        p.processBlock(buffer, midi);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        fill();
        p.processBlock(buffer, midi);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / blocks;
}

void defaultRig(benchmark::State& state, bool silent)
{
    const double benchRate = double(state.range(0));
    const int benchBlock = int(state.range(1));
    auto p = preparedDefaultRig(benchRate, benchBlock);
    const double blockDuration = benchBlock / benchRate;
    // The reference of the same run: the rig played, on a processor of its own.
    double played = 0.0;
    if (silent)
    {
        auto reference = preparedDefaultRig(benchRate, benchBlock);
        played = blockSeconds(*reference, benchRate, benchBlock, false, 1.0, 256000 / benchBlock) / blockDuration;
    }
    juce::AudioBuffer<float> buffer(2, benchBlock);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const double step = 2.0 * 3.14159265358979 * 110.0 / benchRate;
    const auto play = [&] {
        for (int i = 0; i < benchBlock; ++i, phase += step)
        {
            const float x = silent ? 0.0f : 0.3f * float(std::sin(phase));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        p->processBlock(buffer, midi);
    };
    for (int b = 0; b < static_cast<int>((silent ? 5.0 : 1.0) * benchRate / benchBlock); ++b)
        play();
    const virn::bench::RealTimeLoad load;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        play();
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[benchBlock - 1]);
    }
    load.report(state, benchBlock, benchRate);
    if (silent && played > 0.0 && state.iterations() > 0)
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["vs_played"] = wall / double(state.iterations()) / blockDuration / played;
    }
}

void defaultRigOnSilence(benchmark::State& state) { defaultRig(state, true); }
void defaultRigPlayed(benchmark::State& state) { defaultRig(state, false); }

// The rates and blocks: 48 kHz at 128, and a host's block of 1024 at the three common rates.
void ratesAndBlocks(benchmark::internal::Benchmark* b)
{
    b->Args({ 48000, 128 })->Args({ 48000, 1024 })->Args({ 96000, 1024 })->Args({ 44100, 1024 });
    b->Unit(benchmark::kMicrosecond);
}
} // namespace

BENCHMARK(defaultRigPlayed)->Apply(ratesAndBlocks);
BENCHMARK(defaultRigOnSilence)->Apply(ratesAndBlocks);

int main(int argc, char** argv) { return virn::bench::runBenchmarksOnScratchHome(argc, argv, "virn-silence-bench"); }
