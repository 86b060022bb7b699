// Cost of one host block through the whole processor with the real WaveNet capture playing as
// the CAPTURE amp into the cabinet, at 48 kHz (the capture's own rate) and at 44.1 kHz (the
// capture resampled), with rt_load (bench/RealTimeLoad.h).
#include <benchmark/benchmark.h>

#include "BlockBenchSupport.h"

#include "processor/VirnProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
void captureAmpBlock(benchmark::State& state, double rate)
{
    const int block = int(state.range(0));
    const auto file = virn::bench::benchCaptureFile();
    if (!file.existsAsFile())
    {
        state.SkipWithError(("capture not found: " + file.getFullPathName()).toRawUTF8());
        return;
    }
    virn::VirnProcessor processor(false);
    juce::String error, result;
    processor.ampSlot.loadCapture(error, file);
    processor.captures().onAmpCaptureLoaded(result, file, error, true);
    if (result.isNotEmpty())
    {
        state.SkipWithError(result.toRawUTF8());
        return;
    }
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    // The capture is handed over and faded in during the warm-up.
    virn::bench::playProcessorBlocks(state, processor, block, rate, int(0.5 * rate / block));
    state.SetLabel(processor.ampStage->ampModelInForce() == 3 ? "capture amp in force" : "capture amp NOT in force");
}

void at48k(benchmark::State& state) { captureAmpBlock(state, 48000.0); }
void at44k(benchmark::State& state) { captureAmpBlock(state, 44100.0); }

} // namespace

BENCHMARK(at48k)->RangeMultiplier(4)->Range(64, 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(at44k)->RangeMultiplier(4)->Range(64, 1024)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
