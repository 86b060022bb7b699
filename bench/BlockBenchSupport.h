#pragma once

// What the block benchmarks of the program share: the real-time measure (RealTimeLoad), the
// capture they play and a main that keeps the framework's message manager alive while the
// benchmarks run.

#include "bench/RealTimeLoad.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace virn::bench
{
// VIRN_BENCH_CAPTURE names another capture; otherwise the real test capture is looked for in a
// shared/testdata folder beside one of the executable's ancestors.
inline juce::File benchCaptureFile()
{
    if (const auto env = juce::SystemStats::getEnvironmentVariable("VIRN_BENCH_CAPTURE", {}); env.isNotEmpty())
        return juce::File(env);
    const juce::String relative = "shared/testdata/captures/pantheon-od1-bal-up-a1.nam";
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    for (int up = 0; up < 6; ++up, folder = folder.getParentDirectory())
        if (const auto f = folder.getChildFile(relative); f.existsAsFile())
            return f;
    return juce::File("/work").getChildFile(relative);
}

// The processor's timers and asynchronous updates need the framework's message manager.
inline int runBenchmarksWithJuce(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace virn::bench
