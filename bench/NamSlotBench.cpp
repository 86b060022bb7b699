// One capture slot playing a real WaveNet capture: cost per block and rt_load
// (bench/RealTimeLoad.h) at 48 kHz for blocks of 64 and 256, run directly, with 2x and 4x
// polyphase oversampling, and converted from a 44.1 kHz host to the capture's 48 kHz.
#include "engines/capture/NamSlot.h"

#include <benchmark/benchmark.h>

#include "BlockBenchSupport.h"

#include <cmath>
#include <vector>

namespace
{

enum Mode
{
    direct = 0,
    oversampled2x = 2,
    oversampled4x = 4,
    resampled = 1
};

void slotRun(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const auto mode = static_cast<Mode>(state.range(1));
    const double host = mode == resampled ? 44100.0 : 48000.0;
    const auto file = virn::bench::benchCaptureFile();
    if (!file.existsAsFile())
    {
        state.SkipWithError(("capture not found: " + file.getFullPathName()).toRawUTF8());
        return;
    }
    virn::NamSlot slot;
    slot.modelOversampling = mode == oversampled2x ? 2 : (mode == oversampled4x ? 4 : 0);
    slot.prepare(host, block);
    juce::String error;
    slot.loadCapture(error, file);
    if (error.isNotEmpty())
    {
        state.SkipWithError(error.toRawUTF8());
        return;
    }
    std::vector<float> x(static_cast<size_t>(block));
    long n = 0;
    bool first = true;
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        for (auto& v : x)
            v = 0.2f * static_cast<float>(std::sin(2.0 * M_PI * 110.0 * static_cast<double>(n++) / host));
        slot.process(x.data(), block, first);
        first = false;
        benchmark::DoNotOptimize(x.data());
    }
    load.report(state, block, host);
    state.counters["factor"] = slot.active != nullptr ? slot.active->oversamplingFactor : -1;
    state.SetLabel(mode == resampled ? "44.1 kHz host, 48 kHz capture"
                                     : (mode == direct ? "1x" : (mode == oversampled2x ? "2x" : "4x")));
}
} // namespace

BENCHMARK(slotRun)
    ->ArgNames({ "block", "mode" })
    ->ArgsProduct({ { 64, 256 }, { direct, oversampled2x, oversampled4x, resampled } })
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
