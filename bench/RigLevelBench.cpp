// One loudness measurement of the start rig: a headless processor built, the 16 s test phrase
// rendered through it and measured. rt_load = wall-clock time / 16 s of audio
// (the measurement should stay well below 1/20 of real time on one core).
#include "RealTimeLoad.h"
#include "processor/RigLevelMeasure.h"
#include "processor/VirnProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{

void BM_MeasureRigLevel(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::ValueTree rig;
    {
        virn::VirnProcessor p(virn::VirnProcessor::Headless {});
        rig = p.rigs().makeRigTree("BLUES CRUNCH");
    }
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
        benchmark::DoNotOptimize(virn::measureRigLevel(rig));
    load.report(state, 768000.0, 48000.0);
}
BENCHMARK(BM_MeasureRigLevel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
