// Cost of one chain per block at 48 kHz: the chain renderer alone (input section with the
// gate, warmth, output section, fade) and the whole processor block around it.
#include "bench/BlockBenchSupport.h"
#include "chain/ChainRenderer.h"
#include "processor/VirnProcessor.h"
#include "tests/support/ChainTestParams.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

// The caller owns phase and it advances once per sample, so the 196 Hz sine runs on across blocks
// without a jump at their edges. All channels get the same value.
void fillGuitar(juce::AudioBuffer<float>& buf, int64_t& phase)
{
    for (int i = 0; i < buf.getNumSamples(); ++i, ++phase)
    {
        const float x = 0.3f * std::sin(2.0f * 3.14159265f * 196.0f * static_cast<float>(phase) / 48000.0f);
        for (int c = 0; c < buf.getNumChannels(); ++c)
            buf.setSample(c, i, x);
    }
}

void ChainRendererBlock(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    virn::test::ChainTestParams params;
    // The second benchmark argument picks the gateTrack setting, put in place before the chain
    // binds its parameters.
    params.set("gateTrack", state.range(1) != 0 ? 1.0f : 0.0f);
    virn::ChainRenderer chain(false);
    chain.bindParameters(params.resolver());
    chain.prepare(rate, block);
    juce::AudioBuffer<float> buf(2, block);
    int64_t phase = 0;
    // Even at 32 samples a block this runs 6400 samples, about 133 ms of audio.
    for (int i = 0; i < 200; ++i) // past the start-up fade
    {
        fillGuitar(buf, phase);
        chain.render(buf, 0, block, 2, 2);
    }
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        // Refilling overwrites what the last render left in the buffer, so output is never fed
        // back as input. The sine's cost falls inside the timed loop.
        fillGuitar(buf, phase);
        chain.render(buf, 0, block, 2, 2);
        benchmark::DoNotOptimize(buf.getReadPointer(0));
    }
    load.report(state, block, rate);
}
// Six block sizes times two track settings give 12 runs.
BENCHMARK(ChainRendererBlock)
    ->ArgNames({ "block", "track" })
    ->ArgsProduct({ { 32, 64, 128, 256, 512, 1024 }, { 0, 1 } });

void ProcessorBlock(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    virn::VirnProcessor p(false);
    // Channel counts, rate and block size are set on the processor before prepareToPlay, as a host
    // does.
    p.setPlayConfigDetails(2, 2, rate, block);
    p.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buf(2, block);
    juce::MidiBuffer midi;
    int64_t phase = 0;
    for (int i = 0; i < 200; ++i)
    {
        fillGuitar(buf, phase);
        p.processBlock(buf, midi);
    }
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        fillGuitar(buf, phase);
        p.processBlock(buf, midi);
        benchmark::DoNotOptimize(buf.getReadPointer(0));
    }
    load.report(state, block, rate);
}
// Same block sizes as the chain benchmark, so the two can be compared size by size.
BENCHMARK(ProcessorBlock)->ArgName("block")->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Arg(1024);
} // namespace

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
