// What a rig switch costs the audio thread, as a player steps through the factory rigs on stage:
// the processor plays a 110 Hz sine on a thread of its own, paced like a sound card (48 kHz,
// block 128 or 64, a block's time apart), while the message thread loads each of the 87 factory rigs
// in turn and waits for its files and a third of a second of the new rig. Each block's cost is
// the audio thread's own CPU time for it (so that the loaders' share of the machine does not
// count), in microseconds. A block's budget is its duration, 2667 us (1333 us at block 64, the
// second case: a player on a small buffer).
//
// Counters:
//   steady_median_us  a block of the first rig before any switch
//   median_us, p99_us, p999_us, max_us  the blocks while rigs switch
//   max_of_block      max_us over the block's duration
//   switch_worst_median_us  each switch's costliest block, the median over the switches: what a
//                     switch brings each time, apart from blocks the machine slowed for its own reasons
//   open_median_ms, open_p90_ms, open_max_ms  from a switch's request to the end of its fade,
//                     the chain open again on the new rig (audio time)
// The label names the rig whose switch held the costliest block. The wall time is the walk's.
#include "../tests/processor/ProcessorProbe.h"
#include "bench/BlockBenchSupport.h"
#include "bench/FmaPeak.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

using virn::bench::quantile;

void pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (!done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

void stepThroughFactoryRigs(benchmark::State& state)
{
    const auto& rigs = virn::factoryRigs();
    const int kBlock = int(state.range(0));
    for (auto _ : state)
    {
        virn::VirnProcessor processor(false);
        processor.setPlayConfigDetails(2, 2, kRate, kBlock);
        processor.prepareToPlay(kRate, kBlock);
        auto fade = virn::test::probe(processor);
        std::vector<char> open(std::size_t(3600.0 * kRate / kBlock));
        const auto started = std::chrono::steady_clock::now();
        virn::bench::PacedSinePlayer player(processor, kBlock, kRate, [&](std::size_t n) {
            open[n] = fade.chainFadeGain() >= 1.0f && !fade.chainFadeHold();
        });
        const auto& cost = player.cost;
        const auto& during = player.during;
        const auto& played = player.played;
        auto& switching = player.mark;
        const auto playFor = [&](double seconds) {
            const std::size_t until = played.load() + std::size_t(seconds * kRate / kBlock);
            pumpUntil([&] { return played.load() >= until; }, int(seconds * 1000) + 10000);
        };
        playFor(1.0);
        std::vector<std::size_t> requested;
        for (int r = 0; r < int(rigs.size()); ++r)
        {
            requested.push_back(played.load());
            switching.store(r);
            processor.rigs().loadFactoryRig(r);
            pumpUntil([&] { return !processor.rigs().rigFilesPending(); }, 60000);
            playFor(0.33);
        }
        player.stop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

        std::vector<double> steady, switched;
        double worst = 0.0;
        int worstRig = 0;
        std::vector<double> worstOfSwitch(rigs.size(), 0.0);
        for (std::size_t n = 0; n < played.load(); ++n)
        {
            // The first second holds the first rig's own fade in: the steady figure is its end.
            if (during[n] < 0)
            {
                if (n >= std::size_t(0.5 * kRate / kBlock))
                    steady.push_back(cost[n]);
                continue;
            }
            switched.push_back(cost[n]);
            worstOfSwitch[std::size_t(during[n])] = std::max(worstOfSwitch[std::size_t(during[n])], cost[n]);
            if (cost[n] > worst)
                worst = cost[n], worstRig = during[n];
        }
        std::vector<double> openMs;
        for (std::size_t r = 0; r < requested.size(); ++r)
        {
            const std::size_t end = r + 1 < requested.size() ? requested[r + 1] : played.load();
            std::size_t lastClosed = requested[r];
            for (std::size_t n = requested[r]; n < end; ++n)
                if (!open[n])
                    lastClosed = n + 1;
            openMs.push_back(1e3 * double(lastClosed - requested[r]) * kBlock / kRate);
        }
        state.counters["open_median_ms"] = quantile(openMs, 0.5);
        state.counters["open_p90_ms"] = quantile(openMs, 0.9);
        state.counters["open_max_ms"] = quantile(openMs, 1.0);
        const double budget = 1e6 * kBlock / kRate;
        state.counters["steady_median_us"] = quantile(steady, 0.5);
        state.counters["median_us"] = quantile(switched, 0.5);
        state.counters["p99_us"] = quantile(switched, 0.99);
        state.counters["p999_us"] = quantile(switched, 0.999);
        state.counters["max_us"] = worst;
        state.counters["max_of_block"] = worst / budget;
        state.counters["switch_worst_median_us"] = quantile(worstOfSwitch, 0.5);
        state.SetLabel(std::string("costliest block while loading ") + rigs[std::size_t(worstRig)].name);
    }
}
} // namespace

BENCHMARK(stepThroughFactoryRigs)
    ->Arg(128)
    ->Arg(64)
    ->ArgName("block")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    double peak = 0.0;
    return virn::bench::runBenchmarksWithFmaPeak(argc, argv, peak);
}
