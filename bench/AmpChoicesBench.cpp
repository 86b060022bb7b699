// Cost of one 128-sample host block at 48 kHz through the whole processor for each amp choice
// without embedded captures (the built-in amps on their voicing model, at the default 2x
// oversampling and with it off), with rt_load (bench/RealTimeLoad.h).
#include <benchmark/benchmark.h>

#include "BlockBenchSupport.h"

#include "processor/VirnProcessor.h"

#include <cmath>

namespace
{
void ampChoiceBlock(benchmark::State& state)
{
    constexpr int block = 128;
    constexpr double rate = 48000.0;
    const int model = int(state.range(0));
    const int oversample = int(state.range(1));
    virn::VirnProcessor processor(false);
    processor.parameters.getRawParameterValue("ampModel")->store(float(model));
    processor.parameters.getRawParameterValue("oversample")->store(float(oversample));
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const double step = 2.0 * 3.14159265358979 * 110.0 / rate;
    const auto fill = [&] {
        for (int i = 0; i < block; ++i, phase += step)
        {
            const float x = 0.3f * float(std::sin(phase));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
    };
    for (int warm = 0; warm < int(0.2 * rate / block); ++warm)
    {
        fill();
        processor.processBlock(buffer, midi);
    }
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        fill();
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[block - 1]);
    }
    load.report(state, block, rate);
    static const char* names[] { "DOVUDO", "DAZU", "ZOZEROZOVO", "CAPTURE (none loaded)", "VIRIVU BX" };
    state.SetLabel(juce::String(names[model]).toStdString() + (oversample > 0 ? " oversampled" : ""));
}
} // namespace

BENCHMARK(ampChoiceBlock)
    ->ArgsProduct({ { 0, 1, 2, 3, 4 }, { 0, 1 } })
    ->ArgNames({ "amp", "oversample" })
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
