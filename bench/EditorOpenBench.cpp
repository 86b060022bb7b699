// What opening the editor costs: the first open of a process (every picture decoded, every
// cache empty), on all cores and on one core, and an open in a process that has opened one
// before. Each first open runs in a child process of its own started for the iteration, so that
// nothing a process remembers (decoded pictures, the look and feel, resampled knob layers) is
// there yet; the one-core case starts that child under `taskset` on one core of ours, so the
// editor's build competes with the threads it starts, as it does on a busy or a small machine.
//
// Times are Google Benchmark's columns (manual time: only the step named). Counters:
//   build_ms   building the editor (createEditor), the time column
//   paint_ms   its first paint at scale 1 (the AMP page, the top bar and the rig bar)
//   shown_ms   the two together: what the user waits for between asking and seeing
//   of_budget  shown_ms over the 500 ms an open may take
//   fma_gmacs  the core's FMA peak measured in the same run (multiply-adds per ns), so that figures
//              of two machines can be set side by side
#include <benchmark/benchmark.h>

#include "bench/BlockBenchSupport.h"
#include "bench/FmaPeak.h"
#include "processor/EditorFactory.h"
#include "processor/VirnProcessor.h"
#include "ui/editor/VirnEditor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sched.h>

namespace
{
constexpr const char* childFlag = "--editor-open-child";
constexpr const char* partsFlag = "--editor-open-parts-child";
constexpr double budgetSeconds = 0.5;
double peak = 0.0;

double secondsOf(const std::function<void()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct OpenTimes
{
    double build = 0.0, paint = 0.0;
};

OpenTimes openOnce(virn::VirnProcessor& processor)
{
    OpenTimes t;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    t.build = secondsOf([&] { editor.reset(processor.createEditor()); });
    t.paint = secondsOf([&] {
        const auto shot = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        benchmark::DoNotOptimize(shot.getPixelAt(0, 0));
    });
    return t;
}

const char* const pageNames[6] = { "amp", "prefx", "cab", "eq", "post", "practice" };

// The first open built directly (the processor's background model load is not started), with
// the time each page takes to build, both chains' together.
OpenTimes openByParts(virn::VirnProcessor& processor, std::map<std::string, double>& parts)
{
    OpenTimes t;
    std::unique_ptr<virn::VirnEditor> editor;
    auto timedPage = [&parts](int index, virn::EditorModel& chain, virn::ui::EditorServices& services) {
        std::unique_ptr<virn::ui::PageBase> page;
        parts[std::string("page_") + pageNames[juce::jlimit(0, 5, index)]] +=
            secondsOf([&] { page = virn::VirnEditor::makeDefaultPage(index, chain, services); });
        return page;
    };
    t.build = secondsOf([&] { editor = std::make_unique<virn::VirnEditor>(processor, timedPage); });
    t.paint = secondsOf([&] {
        const auto shot = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        benchmark::DoNotOptimize(shot.getPixelAt(0, 0));
    });
    return t;
}

// The child's side: a prepared processor (not timed), then its editor opened twice.
int runChild(bool byParts)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    virn::installEditorFactory(&virn::createVirnEditor);
    virn::VirnProcessor processor(false);
    processor.setPlayConfigDetails(2, 2, 48000.0, 128);
    processor.prepareToPlay(48000.0, 128);
    std::map<std::string, double> parts;
    const auto first = byParts ? openByParts(processor, parts) : openOnce(processor);
    for (const auto& [name, seconds] : parts)
        std::printf("%s=%.9f\n", name.c_str(), seconds);
    const auto again = openOnce(processor);
    std::printf("build=%.9f\npaint=%.9f\nbuild_again=%.9f\npaint_again=%.9f\n", first.build, first.paint, again.build,
                again.paint);
    return 0;
}

// One core this process may run on: the last of its affinity set (the first is often the busiest).
int oneOfOurCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 0;
    int core = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            core = c;
    return core;
}

std::map<juce::String, double> childTimes(bool oneCore, bool byParts = false)
{
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    juce::StringArray command;
    if (oneCore)
        command.addArray({ "taskset", "-c", juce::String(oneOfOurCores()) });
    command.addArray({ self, byParts ? partsFlag : childFlag });
    juce::ChildProcess child;
    std::map<juce::String, double> times;
    if (!child.start(command, juce::ChildProcess::wantStdOut))
        return times;
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish(600000);
    for (const auto& line : juce::StringArray::fromLines(output))
        if (line.containsChar('='))
            times[line.upToFirstOccurrenceOf("=", false, false).trim()] =
                line.fromFirstOccurrenceOf("=", false, false).getDoubleValue();
    return times;
}

void report(benchmark::State& state, double build, double paint)
{
    const double n = double(state.iterations());
    state.counters["build_ms"] = 1e3 * build / n;
    state.counters["paint_ms"] = 1e3 * paint / n;
    state.counters["shown_ms"] = 1e3 * (build + paint) / n;
    state.counters["of_budget"] = (build + paint) / n / budgetSeconds;
    state.counters["fma_gmacs"] = peak * 1e-9;
}

void firstOpen(benchmark::State& state, bool oneCore, bool again)
{
    double build = 0.0, paint = 0.0;
    for (auto _ : state)
    {
        auto t = childTimes(oneCore);
        if (t.count("build") == 0)
        {
            state.SkipWithError("the child process gave no figures");
            return;
        }
        const double b = again ? t["build_again"] : t["build"], p = again ? t["paint_again"] : t["paint"];
        state.SetIterationTime(b);
        build += b;
        paint += p;
    }
    report(state, build, paint);
}

void firstOpenOfAProcess(benchmark::State& state) { firstOpen(state, false, false); }
void firstOpenOfAProcessOnOneCore(benchmark::State& state) { firstOpen(state, true, false); }
void secondOpenOfAProcess(benchmark::State& state) { firstOpen(state, false, true); }
void secondOpenOfAProcessOnOneCore(benchmark::State& state) { firstOpen(state, true, true); }

// Where a first open's time goes: each page's build (both chains), the rest of the editor, on
// one core.
void firstOpenByPartsOnOneCore(benchmark::State& state)
{
    std::map<juce::String, double> sums;
    for (auto _ : state)
    {
        auto t = childTimes(true, true);
        if (t.count("build") == 0)
        {
            state.SkipWithError("the child process gave no figures");
            return;
        }
        state.SetIterationTime(t["build"]);
        double pages = 0.0;
        for (const auto& [name, seconds] : t)
        {
            sums[name] += seconds;
            if (name.startsWith("page_"))
                pages += seconds;
        }
        sums["editor_rest"] += t["build"] - pages;
    }
    const double n = double(state.iterations());
    for (const auto& [name, seconds] : sums)
        if (name.startsWith("page_") || name == "editor_rest")
            state.counters[(name + "_ms").toStdString()] = 1e3 * seconds / n;
    report(state, sums["build"], sums["paint"]);
}

} // namespace

BENCHMARK(firstOpenOfAProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(firstOpenOfAProcessOnOneCore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(secondOpenOfAProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(secondOpenOfAProcessOnOneCore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(firstOpenByPartsOnOneCore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], childFlag) == 0 || std::strcmp(argv[1], partsFlag) == 0))
        return runChild(std::strcmp(argv[1], partsFlag) == 0);

    // The figures must not follow the machine's own user settings: the program runs on a scratch
    // user folder, its children too.
    const auto run = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("virn-editor-open-bench")
                         .getChildFile(juce::Uuid().toString());
    run.getChildFile("user").createDirectory();
    setenv("HOME", run.getFullPathName().toRawUTF8(), 1);
    setenv("VIRN_USER_DIR", run.getChildFile("user").getFullPathName().toRawUTF8(), 1);
    setenv("VIRN_NO_UPDATE_CHECK", "1", 1);
    const juce::ScopedJuceInitialiser_GUI framework;
    const int result = virn::bench::runBenchmarksWithFmaPeak(argc, argv, peak);
    run.deleteRecursively();
    return result;
}
