// Cost of one host block through the whole processor (chain A with its chain B) at 48 kHz,
// with rt_load (bench/RealTimeLoad.h).
#include <benchmark/benchmark.h>

#include "bench/BlockBenchSupport.h"
#include "processor/VirnProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{

// Both benchmarks share one routine that builds a processor, turns the dual parameter on if asked,
// prepares it for stereo and hands the timing loop to playProcessorBlocks. The parameter is set
// before prepareToPlay, so preparation already runs with it on.
void processorBlock(benchmark::State& state, bool dual)
{
    const int block = int(state.range(0));
    const double rate = 48000.0;
    virn::VirnProcessor processor(false);
    if (dual)
        if (auto* p = processor.parameters.getParameter("dualOn"))
            p->setValueNotifyingHost(1.0f);
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    virn::bench::playProcessorBlocks(state, processor, block, rate);
}

void singleChain(benchmark::State& state) { processorBlock(state, false); }
void dualChain(benchmark::State& state) { processorBlock(state, true); }

} // namespace

// Doubling from 32 to 1024 gives six block sizes, each reaching processorBlock as state.range(0).
BENCHMARK(singleChain)->RangeMultiplier(2)->Range(32, 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(dualChain)->RangeMultiplier(2)->Range(32, 1024)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
