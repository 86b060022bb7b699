// A 10 s impulse response at 48 kHz (480000 taps) through the Linear model's partitioned
// convolution and through the framework's non-uniform convolution at several head sizes, blocks
// of 64, 128 and 512: rt_load of each, measured in the same run. The model's case also reports
// peak_share: the head's and the spectral products' multiply-adds a frame (a complex product is
// four) against this core's widest FMA loop, measured first in the same run (fma_peak_gmacs).
#include "bench/BlockBenchSupport.h"
#include "bench/FmaPeak.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <vector>

#include "model/linear.h"
#include "model/partitioned_convolution.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kTaps = 480000;
double g_peak = 0.0;

double planMacsPerFrame(const nam::PartitionedConvolution& plan)
{
    double macs = plan.get_head_length();
    for (const auto& stage : plan.get_stages())
        macs += 4.0 * stage.partition_count * stage.bin_count / stage.partition_size;
    return macs;
}

// A decaying sequence from a fixed linear congruential generator: the same response every run.
std::vector<float> response()
{
    std::vector<float> h(kTaps);
    uint32_t s = 12345u;
    for (int i = 0; i < kTaps; ++i)
    {
        s = s * 1664525u + 1013904223u;
        h[static_cast<std::size_t>(i)] =
            0.01f * (static_cast<float>(s >> 8) / 16777216.0f - 0.5f) * std::exp(-static_cast<float>(i) / 96000.0f);
    }
    return h;
}

void linearModel(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    nam::Linear model(1, 1, kTaps, false, response(), kRate, nam::LinearImplementation::PartitionedFft);
    model.reset_and_warm_up(kRate, block);
    std::vector<float> in(static_cast<std::size_t>(block), 0.1f), out(static_cast<std::size_t>(block));
    float* ip = in.data();
    float* op = out.data();
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        model.process(&ip, &op, block);
        benchmark::DoNotOptimize(out.data());
    }
    load.report(state, block, kRate, planMacsPerFrame(*model.get_partitioned_state()), g_peak);
    state.counters["fma_peak_gmacs"] = g_peak * 1e-9;
}

void frameworkConvolution(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const int head = static_cast<int>(state.range(1));
    juce::dsp::ConvolutionMessageQueue queue;
    juce::dsp::Convolution conv(juce::dsp::Convolution::NonUniform { head }, queue);
    const juce::dsp::ProcessSpec spec { kRate, static_cast<juce::uint32>(block), 1 };
    conv.prepare(spec);
    const auto h = response();
    juce::AudioBuffer<float> ir(1, kTaps);
    ir.copyFrom(0, 0, h.data(), kTaps);
    conv.loadImpulseResponse(std::move(ir), kRate, juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::no,
                             juce::dsp::Convolution::Normalise::no);
    // The load runs on the queue's thread: preparing again installs it here and now.
    conv.prepare(spec);
    juce::AudioBuffer<float> buffer(1, block);
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        buffer.clear();
        buffer.setSample(0, 0, 0.1f);
        juce::dsp::AudioBlock<float> audio(buffer);
        conv.process(juce::dsp::ProcessContextReplacing<float>(audio));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["ir_size"] = conv.getCurrentIRSize();
    load.report(state, block, kRate);
    state.counters["fma_peak_gmacs"] = g_peak * 1e-9;
}
} // namespace

BENCHMARK(linearModel)->Arg(64)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(frameworkConvolution)
    ->ArgsProduct({ { 64, 128, 512 }, { 256, 1024, 4096, 16384 } })
    ->ArgNames({ "block", "head" })
    ->Unit(benchmark::kMicrosecond);
int main(int argc, char** argv)
{
    g_peak = virn::bench::measureFmaPeak(true);
    return virn::bench::runBenchmarksWithJuce(argc, argv);
}
