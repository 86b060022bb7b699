#pragma once

// What the block benchmarks of the program share: the real-time measure (RealTimeLoad), the
// capture they play and a main that keeps the framework's message manager alive while the
// benchmarks run.

#include "bench/RealTimeLoad.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace virn::bench
{
// The value a share q (0..1) of the samples lies at or below, the nearest sample down; 0 for none.
inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * double(v.size() - 1))];
}

// What one further instance may add to a host's memory at a rate: 130 MB at 48 kHz, 200 MB at
// 96 kHz.
inline double instanceBudgetMb(double rate) { return rate > 60000.0 ? 200.0 : 130.0; }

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

// Plays a prepared processor, stereo, one host block a call: a 110 Hz sine at 0.3 whose phase
// runs on from block to block.
class SineBlocks
{
public:
    SineBlocks(juce::AudioProcessor& processorToPlay, int blockSize, double rate)
        : processor(processorToPlay), block(blockSize), buffer(2, blockSize),
          step(2.0 * 3.14159265358979 * 110.0 / rate)
    {
    }

    void play()
    {
        for (int i = 0; i < block; ++i, phase += step)
        {
            const float x = 0.3f * float(std::sin(phase));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[block - 1]);
    }

private:
    juce::AudioProcessor& processor;
    const int block;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    const double step;
    double phase = 0.0;
};

// Plays a prepared processor on a thread of its own, paced as a sound card paces it, with the
// sine of SineBlocks: each block's cost on that thread's own CPU clock (microseconds) and the mark
// the message thread had set while it played (-1 for none), for the benchmarks that change
// something while the guitar plays. Room for an hour of blocks is made first, so the audio
// thread never grows its records; afterBlock(n) may record more of block n.
class PacedSinePlayer
{
public:
    PacedSinePlayer(juce::AudioProcessor& processorToPlay, int blockSize, double rate,
                    std::function<void(std::size_t)> afterBlock = {})
        : capacity(std::size_t(3600.0 * rate / blockSize)), cost(capacity), during(capacity),
          audio([this, &processorToPlay, blockSize, rate, afterBlock] {
              SineBlocks blocks(processorToPlay, blockSize, rate);
              auto next = std::chrono::steady_clock::now();
              for (std::size_t n = 0; n < capacity && !stopped.load(); ++n)
              {
                  const double before = threadCpuSeconds();
                  blocks.play();
                  cost[n] = 1e6 * (threadCpuSeconds() - before);
                  during[n] = mark.load();
                  if (afterBlock)
                      afterBlock(n);
                  played.store(n + 1);
                  next += std::chrono::microseconds(int(1e6 * blockSize / rate));
                  std::this_thread::sleep_until(next);
              }
          })
    {
    }
    ~PacedSinePlayer() { stop(); }

    void stop()
    {
        stopped.store(true);
        if (audio.joinable())
            audio.join();
    }

    const std::size_t capacity;
    std::vector<double> cost;
    std::vector<int> during;
    std::atomic<std::size_t> played { 0 };
    std::atomic<int> mark { -1 };

private:
    std::atomic<bool> stopped { false };
    std::thread audio; // last: it starts once the records above exist
};

// Plays a prepared processor one host block per iteration (SineBlocks). The first warmUpBlocks
// blocks are played before the clock starts (hand-overs and fades settle there); rt_load is
// reported over the timed ones.
inline void playProcessorBlocks(benchmark::State& state, juce::AudioProcessor& processor, int block, double rate,
                                int warmUpBlocks = 0)
{
    SineBlocks blocks(processor, block, rate);
    for (int warm = 0; warm < warmUpBlocks; ++warm)
        blocks.play();
    const RealTimeLoad load;
    for (auto _ : state)
        blocks.play();
    load.report(state, block, rate);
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

// The figures must not follow the machine's own user settings (a default rig of the user's, a
// stored input set-up): the benchmarks, and the children they start, run on a scratch home and
// user folder of their own, removed afterwards.
inline int runBenchmarksOnScratchHome(int argc, char** argv, const char* name)
{
    const auto run = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile(name)
                         .getChildFile(juce::Uuid().toString());
    run.getChildFile("user").createDirectory();
    setenv("HOME", run.getFullPathName().toRawUTF8(), 1);
    setenv("VIRN_USER_DIR", run.getChildFile("user").getFullPathName().toRawUTF8(), 1);
    const int result = runBenchmarksWithJuce(argc, argv);
    run.deleteRecursively();
    return result;
}
} // namespace virn::bench
