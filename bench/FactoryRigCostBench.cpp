// What each factory rig costs to play: the whole processor (chain A with its chain B) at 48 kHz in
// host blocks of 128 with the factory rig loaded and the default settings around it (so the
// captures run at the oversampling the default asks of them), on a 110 Hz sine; rt_load
// (bench/RealTimeLoad.h) is its share of one core, and cpu_load the same from the processing
// thread's own CPU time (the figure to read where other work shares the machine). The last case,
// `summary`, gives the median rig's and the heaviest rig's loads by both measures, their ratios and
// the heaviest rigs' names, beside this core's widest fused multiply-add peak measured at the start
// of the same run (fma_peak_widest_gmacs in the context): the figure the capture kernels are held to.
//
// One rig: --benchmark_filter='rig/CHIME TOWN'.
#include "bench/BlockBenchSupport.h"
#include "bench/FmaPeak.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr int kBlock = 128;
constexpr double kRate = 48000.0;

// Each rig's rt_load and cpu_load.
std::map<std::string, std::pair<double, double>>& costs()
{
    static std::map<std::string, std::pair<double, double>> measured;
    return measured;
}

// One second of a 110 Hz sine at 0.3 (a whole number of periods, so that it loops without a step).
const std::vector<float>& sineTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(static_cast<std::size_t>(kRate));
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = 0.3f * float(std::sin(2.0 * 3.14159265358979 * 110.0 * double(i) / kRate));
        return t;
    }();
    return table;
}

void rigCost(benchmark::State& state, int index)
{
    const auto& rig = virn::factoryRigs()[static_cast<std::size_t>(index)];
    virn::VirnProcessor processor(false);
    processor.setPlayConfigDetails(2, 2, kRate, kBlock);
    processor.prepareToPlay(kRate, kBlock);
    const auto problems = processor.rigs().loadFactoryRig(index);
    if (problems.isNotEmpty())
        state.SetLabel(problems.replaceCharacter('\n', ';').toStdString());
    // The input is a table made before the clock starts, so that the figure is the processor's alone.
    // Half a second is played before it starts: the captures' hand-over and the fades settle.
    const std::vector<float>& sine = sineTable();
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    std::size_t at = 0;
    const auto play = [&] {
        for (int i = 0; i < kBlock; ++i, at = (at + 1) % sine.size())
        {
            buffer.setSample(0, i, sine[at]);
            buffer.setSample(1, i, sine[at]);
        }
        processor.processBlock(buffer, midi);
    };
    for (int warm = 0; warm < int(0.5 * kRate / kBlock); ++warm)
        play();
    const double cpuStarted = virn::bench::threadCpuSeconds();
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        play();
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[kBlock - 1]);
    }
    const double cpu = virn::bench::threadCpuSeconds() - cpuStarted;
    load.report(state, kBlock, kRate);
    const double frames = double(state.iterations()) * kBlock;
    if (frames > 0.0)
    {
        state.counters["cpu_load"] = cpu / (frames / kRate);
        costs()[rig.name] = { state.counters["rt_load"], cpu / (frames / kRate) };
    }
}

void summary(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(costs().size());
    if (costs().empty())
        return;
    const auto spread = [](std::vector<std::pair<double, std::string>> sorted) {
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        const double median = n % 2 == 1 ? sorted[n / 2].first : 0.5 * (sorted[n / 2 - 1].first + sorted[n / 2].first);
        return std::tuple(median, sorted.back().first, sorted.back().second, sorted.front().second);
    };
    std::vector<std::pair<double, std::string>> wall, cpu;
    for (const auto& [name, cost] : costs())
    {
        wall.emplace_back(cost.first, name);
        cpu.emplace_back(cost.second, name);
    }
    const auto [median, heaviest, heaviestName, lightestName] = spread(wall);
    const auto [cpuMedian, cpuHeaviest, cpuHeaviestName, cpuLightestName] = spread(cpu);
    state.counters["rigs"] = double(wall.size());
    state.counters["median_rt_load"] = median;
    state.counters["heaviest_rt_load"] = heaviest;
    state.counters["heaviest_over_median"] = median > 0.0 ? heaviest / median : 0.0;
    state.counters["median_cpu_load"] = cpuMedian;
    state.counters["heaviest_cpu_load"] = cpuHeaviest;
    state.counters["cpu_heaviest_over_median"] = cpuMedian > 0.0 ? cpuHeaviest / cpuMedian : 0.0;
    state.SetLabel("heaviest: " + heaviestName + " (cpu: " + cpuHeaviestName + "), lightest: " + lightestName
                   + " (cpu: " + cpuLightestName + ")");
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const double peak = virn::bench::measureFmaPeak(true);
    // A fifth of a second a rig unless the command line asks for another time.
    std::vector<char*> args(argv, argv + argc);
    std::string minTime = "--benchmark_min_time=0.2";
    if (std::none_of(args.begin(), args.end(),
                     [](const char* a) { return std::string(a).rfind("--benchmark_min_time", 0) == 0; }))
        args.insert(args.begin() + 1, minTime.data());
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("fma_peak_widest_gmacs", std::to_string(peak * 1e-9));
    const auto& rigs = virn::factoryRigs();
    for (int i = 0; i < int(rigs.size()); ++i)
        benchmark::RegisterBenchmark((std::string("rig/") + rigs[std::size_t(i)].name).c_str(),
                                     [i](benchmark::State& s) { rigCost(s, i); })
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("summary", summary)->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
