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
    virn::bench::playProcessorBlocks(state, processor, block, rate, int(0.2 * rate / block));
    static const char* names[] { "DOVUDO", "DAZU", "ZOZEROZOVO", "CAPTURE (none loaded)", "VIRIVU BX" };
    state.SetLabel(juce::String(names[model]).toStdString() + (oversample > 0 ? " oversampled" : ""));
}
} // namespace

BENCHMARK(ampChoiceBlock)
    ->ArgsProduct({ { 0, 1, 2, 3, 4 }, { 0, 1 } })
    ->ArgNames({ "amp", "oversample" })
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
