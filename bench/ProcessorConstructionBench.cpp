// What building a processor (chain A with its chain B) costs, and where that time goes: the
// first construction of a process, later ones, construction with the first prepareToPlay, and
// the parts a construction or preparation is made of. Most tests of the processor, the pages and
// the program build one, and each test runs in a process of its own.
//
// Times are Google Benchmark's columns (manual time: only the step named, never the teardown).
// The counters are ratios:
//   blocks   the step's time in 128-sample blocks of real-time audio at 48 kHz (2.67 ms each)
//   of_ready the step's time as a share of a processor built and prepared (48 kHz / 128) in a
//            process that has built one before
//   vs_later (the first-in-process cases) the first time over the same step done again in
//            that process
// The first-in-process cases start this program again as a child for every iteration: what a
// process remembers (the capture probes' results, the oversampler tables, the factory rig
// table) is then really empty.
#include <benchmark/benchmark.h>

#include "bench/BlockBenchSupport.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRigLookup.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 128;
constexpr const char* childFlag = "--construction-child=";

double secondsOf(const std::function<void()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double inBlocks(double seconds) { return seconds / (benchBlock / benchRate); }

void prepare(virn::VirnProcessor& p)
{
    p.setPlayConfigDetails(2, 2, benchRate, benchBlock);
    p.prepareToPlay(benchRate, benchBlock);
}

// Loads chain A's built-in captures the processor's own way (chain B's stay as they are) and
// returns how many of its slots then hold one.
int loadBuiltinCaptures(virn::VirnProcessor& p)
{
    p.captures().loadBuiltinAmpCapturesOnce();
    int loaded = 0;
    for (const auto& slot : p.builtinAmpSlots)
        loaded += slot.hasCapture.load() ? 1 : 0;
    return loaded;
}

// One processor built and prepared once, before anything is timed in this process, and the
// reference the of_ready counters divide by: the mean of three builds with preparation.
double readyReferenceSeconds()
{
    static const double reference = [] {
        {
            virn::VirnProcessor warm(false);
            prepare(warm);
        }
        double total = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            std::unique_ptr<virn::VirnProcessor> p;
            total += secondsOf([&] {
                p = std::make_unique<virn::VirnProcessor>(false);
                prepare(*p);
            });
        }
        return total / 3.0;
    }();
    return reference;
}

void reportShares(benchmark::State& state, double totalSeconds)
{
    if (state.iterations() == 0)
        return;
    const double mean = totalSeconds / double(state.iterations());
    state.counters["blocks"] = inBlocks(mean);
    state.counters["of_ready"] = mean / readyReferenceSeconds();
}

// Runs a timed step per iteration (setUp and the step's own leftovers untimed).
template <typename SetUp, typename Step> void timedSteps(benchmark::State& state, SetUp&& setUp, Step&& step)
{
    readyReferenceSeconds();
    double total = 0.0;
    for (auto _ : state)
    {
        auto subject = setUp();
        const double s = secondsOf([&] { step(subject); });
        state.SetIterationTime(s);
        total += s;
    }
    reportShares(state, total);
}

//==============================================================================
// The child's side: runs the steps of its mode, prints "name=seconds" per step.
int runChild(const juce::String& mode)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    std::map<std::string, double> times;
    if (mode == "processor")
    {
        std::unique_ptr<virn::VirnProcessor> p;
        times["construct"] = secondsOf([&] { p = std::make_unique<virn::VirnProcessor>(false); });
        times["prepare"] = secondsOf([&] { prepare(*p); });
        p.reset();
        times["construct_later"] = secondsOf([&] { p = std::make_unique<virn::VirnProcessor>(false); });
        times["prepare_later"] = secondsOf([&] { prepare(*p); });
    }
    else if (mode == "builtins")
    {
        int loaded = 0;
        virn::VirnProcessor first(false), later(false);
        times["load"] = secondsOf([&] { loaded = loadBuiltinCaptures(first); });
        times["load_later"] = secondsOf([&] { loadBuiltinCaptures(later); });
        times["loaded"] = loaded;
    }
    else
        return 2;
    for (const auto& [name, value] : times)
        std::printf("%s=%.9f\n", name.c_str(), value);
    return 0;
}

// The parent's side: one child per call, its figures back.
std::map<juce::String, double> childTimes(const juce::String& mode)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    std::map<juce::String, double> times;
    if (!child.start(juce::StringArray { self, childFlag + mode }, juce::ChildProcess::wantStdOut))
        return times;
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish(600000);
    for (const auto& line : juce::StringArray::fromLines(output))
        if (line.containsChar('='))
            times[line.upToFirstOccurrenceOf("=", false, false).trim()] =
                line.fromFirstOccurrenceOf("=", false, false).getDoubleValue();
    return times;
}

//==============================================================================
// The first processor of a process: constructed (the time column), then prepared.
void firstConstructionInAProcess(benchmark::State& state)
{
    readyReferenceSeconds();
    double construct = 0.0, prepared = 0.0, later = 0.0, laterPrepared = 0.0;
    for (auto _ : state)
    {
        auto t = childTimes("processor");
        if (t.count("construct") == 0)
        {
            state.SkipWithError("the child process gave no figures");
            return;
        }
        state.SetIterationTime(t["construct"]);
        construct += t["construct"];
        prepared += t["prepare"];
        later += t["construct_later"];
        laterPrepared += t["prepare_later"];
    }
    const double n = double(state.iterations());
    state.counters["blocks"] = inBlocks(construct / n);
    state.counters["prepare_blocks"] = inBlocks(prepared / n);
    state.counters["ready_blocks"] = inBlocks((construct + prepared) / n);
    state.counters["vs_later"] = construct / later;
    state.counters["ready_vs_later"] = (construct + prepared) / (later + laterPrepared);
    state.counters["of_ready"] = construct / n / readyReferenceSeconds();
}

// The four built-in captures of one chain loaded first in a process (the probes run), and
// again in that process (their results remembered).
void firstBuiltinCapturesInAProcess(benchmark::State& state)
{
    readyReferenceSeconds();
    double first = 0.0, later = 0.0;
    for (auto _ : state)
    {
        auto t = childTimes("builtins");
        if (t.count("load") == 0)
        {
            state.SkipWithError("the child process gave no figures");
            return;
        }
        state.SetIterationTime(t["load"]);
        first += t["load"];
        later += t["load_later"];
        state.counters["captures"] = t["loaded"];
    }
    const double n = double(state.iterations());
    state.counters["blocks"] = inBlocks(first / n);
    state.counters["vs_later"] = first / later;
    state.counters["of_ready"] = first / n / readyReferenceSeconds();
}

//==============================================================================
// A process that has built a processor before: construction alone, construction with the
// first prepareToPlay, and that preparation alone.
void repeatedConstruction(benchmark::State& state)
{
    timedSteps(
        state, [] { return std::unique_ptr<virn::VirnProcessor>(); },
        [](auto& p) { p = std::make_unique<virn::VirnProcessor>(false); });
}

void repeatedConstructionAndPrepare(benchmark::State& state)
{
    timedSteps(
        state, [] { return std::unique_ptr<virn::VirnProcessor>(); },
        [](auto& p) {
            p = std::make_unique<virn::VirnProcessor>(false);
            prepare(*p);
        });
}

void firstPrepareOfAProcessor(benchmark::State& state)
{
    timedSteps(
        state, [] { return std::make_unique<virn::VirnProcessor>(false); }, [](auto& p) { prepare(*p); });
}

void prepareAgainAtAnotherRate(benchmark::State& state)
{
    timedSteps(
        state,
        [] {
            auto p = std::make_unique<virn::VirnProcessor>(false);
            prepare(*p);
            return p;
        },
        [](auto& p) {
            p->setPlayConfigDetails(2, 2, 96000.0, 256);
            p->prepareToPlay(96000.0, 256);
        });
}

// The parts, each in a process that has done it before.
void partBuiltinCapturesOfOneChain(benchmark::State& state)
{
    timedSteps(
        state, [] { return std::make_unique<virn::VirnProcessor>(false); }, [](auto& p) { loadBuiltinCaptures(*p); });
}

void partChainBAlone(benchmark::State& state)
{
    timedSteps(
        state, [] { return std::unique_ptr<virn::VirnProcessor>(); },
        [](auto& p) { p = std::make_unique<virn::VirnProcessor>(true); });
}

void partDefaultCabOfOneChain(benchmark::State& state)
{
    timedSteps(
        state, [] { return std::make_unique<virn::VirnProcessor>(false); },
        [](auto& p) { benchmark::DoNotOptimize(p->cabinets().loadDefaultCab(false)); });
}

void partFactoryRigOnBothChains(benchmark::State& state)
{
    timedSteps(
        state, [] { return std::make_unique<virn::VirnProcessor>(false); },
        [](auto& p) { benchmark::DoNotOptimize(p->rigs().loadFactoryRig(virn::defaultFactoryRigIndex())); });
}

} // namespace

BENCHMARK(firstConstructionInAProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(firstBuiltinCapturesInAProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(repeatedConstruction)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(repeatedConstructionAndPrepare)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(firstPrepareOfAProcessor)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(prepareAgainAtAnotherRate)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(partBuiltinCapturesOfOneChain)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(partChainBAlone)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(partDefaultCabOfOneChain)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(partFactoryRigOnBothChains)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc > 1 && std::strncmp(argv[1], childFlag, std::strlen(childFlag)) == 0)
        return runChild(juce::String(argv[1] + std::strlen(childFlag)));

    return virn::bench::runBenchmarksOnScratchHome(argc, argv, "virn-construction-bench");
}
