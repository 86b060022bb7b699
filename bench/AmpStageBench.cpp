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
    processor.onAmpCaptureLoaded(result, file, error, true);
    if (result.isNotEmpty())
    {
        state.SkipWithError(result.toRawUTF8());
        return;
    }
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
    for (int warm = 0; warm < int(0.5 * rate / block); ++warm) // the capture is handed over and faded in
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
    state.SetLabel(processor.ampStage->ampModelInForce() == 3 ? "capture amp in force" : "capture amp NOT in force");
}

void at48k(benchmark::State& state) { captureAmpBlock(state, 48000.0); }
void at44k(benchmark::State& state) { captureAmpBlock(state, 44100.0); }

} // namespace

BENCHMARK(at48k)->RangeMultiplier(4)->Range(64, 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(at44k)->RangeMultiplier(4)->Range(64, 1024)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
