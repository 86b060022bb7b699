// What the default rig costs when its blocks come as a host sends them. The other benchmarks play
// block after block, so whatever one block leaves in the caches the next one finds there. A host's
// audio thread processes a block, then sleeps until the next one is due (2.7 ms at 128 frames and
// 48 kHz), and in a session of ten tracks each instance follows nine others: either way the
// processor starts each block with little of its memory in the caches.
//
// Three ways of playing the same processor (the pacing argument), each at host blocks of 128 and
// 1024:
//   0, back to back  block after block, as the other benchmarks play
//   1, paced         the thread sleeps until the next block is due, as a host's audio thread does
//   2, cold          block after block, with a 64 MB walk between blocks that leaves none of the
//                    processor's memory in any cache, without sleeping
// Counters:
//   cpu_load      the processing thread's CPU time inside processBlock over the audio's duration
//                 (the sleeps and walks are not counted)
//   us_block      the same, a block
#include "bench/BlockBenchSupport.h"
#include "processor/VirnProcessor.h"

#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

enum Pacing
{
    backToBack = 0,
    paced = 1,
    cold = 2
};

// Larger than the last-level cache of the machines we measure on.
std::vector<char>& evictionWalk()
{
    static std::vector<char> walk(std::size_t(64) << 20, 1);
    return walk;
}

void hostBlocks(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const auto pacing = static_cast<Pacing>(state.range(1));
    virn::VirnProcessor processor(false);
    processor.setPlayConfigDetails(2, 2, kRate, block);
    processor.prepareToPlay(kRate, block);

    virn::bench::SineBlocks blocks(processor, block, kRate);
    // Half a second before the clock starts: the captures' hand-over and the fades settle.
    for (int warm = 0; warm < int(0.5 * kRate / block); ++warm)
        blocks.play();

    std::vector<char>* walk = pacing == cold ? &evictionWalk() : nullptr;
    const auto period = std::chrono::duration<double>(double(block) / kRate);
    auto due = std::chrono::steady_clock::now();
    double cpu = 0.0;
    for (auto _ : state)
    {
        if (walk != nullptr)
            for (std::size_t k = 0; k < walk->size(); k += 64)
                (*walk)[k] = static_cast<char>((*walk)[k] + 1);
        const double started = virn::bench::threadCpuSeconds();
        blocks.play();
        cpu += virn::bench::threadCpuSeconds() - started;
        if (pacing == paced)
        {
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(due);
        }
    }
    const double iterations = double(state.iterations());
    if (iterations > 0.0)
    {
        state.counters["cpu_load"] = cpu / (iterations * block / kRate);
        state.counters["us_block"] = 1e6 * cpu / iterations;
    }
    state.SetLabel(pacing == backToBack ? "back to back" : (pacing == paced ? "paced" : "cold"));
}
} // namespace

// The time columns are the loop's: paced runs take the audio's own duration.
BENCHMARK(hostBlocks)
    ->ArgNames({ "block", "pacing" })
    ->ArgsProduct({ { 128, 1024 }, { backToBack, paced, cold } })
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksOnScratchHome(argc, argv, "virn-paced-bench"); }
