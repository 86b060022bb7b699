#pragma once

// The one real-time measure of every benchmark that processes audio, the program's and the
// model library's alike (so no JUCE here):
//
//   rt_load    = wall-clock time spent in the benchmark loop / duration of the audio it processed
//                lower is better: 1.0 takes exactly real time, 0.25 leaves three quarters of
//                each block's duration to everything else
//   peak_share = multiply-adds per second achieved / this core's measured FMA peak
//                (kernels that count their multiply-adds; higher is better, 1.0 is the peak)
//
// Both are plain numbers; Google Benchmark prints values below 0.01 with an SI prefix ("4.2m"
// is 0.0042). The time columns stay Google Benchmark's own.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace virn::bench
{
// The calling thread's own CPU time, s: on a machine shared with other work the wall clock also
// counts the time the thread waited for its core.
inline double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Made just before the benchmark loop; report() just after it.
class RealTimeLoad
{
public:
    RealTimeLoad() noexcept : started(std::chrono::steady_clock::now()) {}

    // Each iteration processed `framesPerIteration` frames of audio at `sampleRate`.
    void report(benchmark::State& state, double framesPerIteration, double sampleRate) const
    {
        report(state, framesPerIteration, sampleRate, 0.0, 0.0);
    }

    // As above, for a kernel doing `macsPerFrame` multiply-adds a frame: peak_share as well,
    // where the peak is known (above 0).
    void report(benchmark::State& state, double framesPerIteration, double sampleRate, double macsPerFrame,
                double peakMacsPerSecond) const
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
        if (!(wall > 0.0 && frames > 0.0 && sampleRate > 0.0))
            return;
        state.counters["rt_load"] = wall / (frames / sampleRate);
        if (macsPerFrame > 0.0 && peakMacsPerSecond > 0.0)
            state.counters["peak_share"] = macsPerFrame * frames / wall / peakMacsPerSecond;
    }

private:
    std::chrono::steady_clock::time_point started;
};
} // namespace virn::bench
