// How much memory one instance of the program holds: the resident set a processor (chain A with
// its chain B) adds when it is built with the default rig, prepared at a rate and a host block and
// played for two seconds, the way a host adds an instance to a session. The resident set is read
// as the host would see it, with whatever the C library keeps of what was freed: hosts announce
// blocks of up to 8192 (Ardour's own is 1024), so the block is a dimension of its own.
//
// Every figure comes from a child process of its own (this program started again), so that what
// one rate left in the allocator does not lower the next:
//   MB_first    resident growth for the first instance of the process (it also pays for what a
//               process shares between its instances: tables, the factory rig list)
//   MB_instance resident growth for a second instance built beside the first: what every further
//               instance in a session costs
//   of_budget   MB_instance over the budget of that rate (130 MB at 48 kHz, 200 MB at 96 kHz),
//               whatever the block
//   of_machine  MB_instance over the machine's memory, read in the same run
// The time column is the wall time of the child's two builds, for reference only.
// bench_ArdourInstancesBench measures the same in Ardour itself, ten instances at once.
#include <benchmark/benchmark.h>

#include "bench/BlockBenchSupport.h"
#include "processor/VirnProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace
{
constexpr const char* childFlag = "--footprint-child=";

// A /proc/self/status or /proc/meminfo field in kB, as megabytes.
double procFieldMb(const char* file, const char* field)
{
    std::ifstream in(file);
    std::string line;
    const auto length = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, length, field) == 0)
            return std::strtod(line.c_str() + length, nullptr) / 1024.0;
    return 0.0;
}

double residentMb() { return procFieldMb("/proc/self/status", "VmRSS:"); }

void playSeconds(virn::VirnProcessor& p, double rate, int block, double seconds)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const double step = 2.0 * 3.14159265358979 * 110.0 / rate;
    for (int b = 0; b < static_cast<int>(seconds * rate / block); ++b)
    {
        for (int i = 0; i < block; ++i, phase += step)
        {
            const float x = 0.3f * float(std::sin(phase));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        p.processBlock(buffer, midi);
    }
}

std::unique_ptr<virn::VirnProcessor> buildInstance(double rate, int block)
{
    auto p = std::make_unique<virn::VirnProcessor>(false);
    p->setPlayConfigDetails(2, 2, rate, block);
    p->prepareToPlay(rate, block);
    playSeconds(*p, rate, block, 2.0);
    // What the message thread has to do after a build (retired models, posted loads) is done.
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return p;
}

int runChild(double rate, int block)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto start = std::chrono::steady_clock::now();
    const double base = residentMb();
    auto first = buildInstance(rate, block);
    const double afterFirst = residentMb();
    auto second = buildInstance(rate, block);
    const double afterSecond = residentMb();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("first=%.3f\ninstance=%.3f\nseconds=%.6f\n", afterFirst - base, afterSecond - afterFirst, seconds);
    return 0;
}

std::map<juce::String, double> childFigures(double rate, int block)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    std::map<juce::String, double> figures;
    if (!child.start(juce::StringArray { self, childFlag + juce::String(static_cast<int>(rate)), juce::String(block) },
                     juce::ChildProcess::wantStdOut))
        return figures;
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish(600000);
    for (const auto& line : juce::StringArray::fromLines(output))
        if (line.containsChar('='))
            figures[line.upToFirstOccurrenceOf("=", false, false).trim()] =
                line.fromFirstOccurrenceOf("=", false, false).getDoubleValue();
    return figures;
}

void instanceFootprint(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const double budget = virn::bench::instanceBudgetMb(rate);
    double first = 0.0, instance = 0.0;
    for (auto _ : state)
    {
        auto f = childFigures(rate, block);
        if (f.count("instance") == 0)
        {
            state.SkipWithError("the child process gave no figures");
            return;
        }
        state.SetIterationTime(f["seconds"]);
        first += f["first"];
        instance += f["instance"];
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["MB_first"] = first / n;
    state.counters["MB_instance"] = instance / n;
    state.counters["of_budget"] = instance / n / budget;
    if (const double machine = procFieldMb("/proc/meminfo", "MemTotal:"); machine > 0.0)
        state.counters["of_machine"] = instance / n / machine;
}
} // namespace

BENCHMARK(instanceFootprint)
    ->ArgNames({ "rate", "block" })
    ->ArgsProduct({ { 48000, 96000 }, { 256, 4096 } })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc > 2 && std::strncmp(argv[1], childFlag, std::strlen(childFlag)) == 0)
        return runChild(std::atof(argv[1] + std::strlen(childFlag)), std::max(32, std::atoi(argv[2])));

    return virn::bench::runBenchmarksOnScratchHome(argc, argv, "virn-footprint-bench");
}
