// Ten instances of the VST3 bundle in one host process, loaded through the framework's VST3
// hosting the way a session opens them (each made, restored to its default state and prepared
// at 48 kHz, block 1024), then their editors opened in host windows on an Xvfb of the bench's
// own, closed, and the instances closed. What a guitarist's session of ten tracks costs beyond
// the audio itself: whether a cost grows faster than the number of instances, and what each
// instance or editor leaves behind.
//
// Counters (all from one run; the first instance also pays for what the process shares):
//   open_first_s    making and preparing the first instance
//   open_other_s    the same for each of the other nine, their mean
//   threads_each    threads an instance starts (counted in /proc/self/task), the mean of ten
//   threads_left    threads still running once all ten are closed that the host had not before:
//                   1, the host's own framework timer thread, which its hosting of the first
//                   instance starts and which stays for the process
//   close_s         closing all ten
//   editors_s       opening the ten editors, one after the other (the time column)
//   threads_editor  threads an open editor adds, the mean of ten
//   MB_editor       heap in use that each open editor adds (the C library's count), mean of ten
//   MB_kept         what of that an instance still holds once its editor closed: the models of
//                   the ROVAVURAD amps, which an editor's open starts loading, stay with it
//   gap_ms          the longest the message loop went without a turn in the 3 s after the ten
//                   editors opened (their first paints)
#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/X11Screenshot.h"
#include "tests/support/XvfbDisplay.h"

#include <chrono>
#include <dirent.h>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{
constexpr int instances = 10;
constexpr double rate = 48000.0;
constexpr int block = 1024;

int threadCount()
{
    int n = 0;
    if (auto* dir = opendir("/proc/self/task"))
    {
        while (auto* entry = readdir(dir))
            n += entry->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

double heapInUseMb()
{
    const auto info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the message loop for `ms`; the longest wait between two of its turns.
double longestTurnGapMs(int ms)
{
    double last = juce::Time::getMillisecondCounterHiRes(), worst = 0.0;
    const double end = last + ms;
    while (last < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        const double now = juce::Time::getMillisecondCounterHiRes();
        worst = std::max(worst, now - last);
        last = now;
    }
    return worst;
}

std::unique_ptr<juce::AudioPluginInstance> openInstance(const juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription(description, rate, block, error);
    if (instance != nullptr)
    {
        instance->setPlayConfigDetails(2, 2, rate, block);
        instance->prepareToPlay(rate, block);
    }
    return instance;
}

void hostedInstances(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    auto& xvfb = virn::test::XvfbDisplay::forProcess();
    if (!xvfb.ok())
        return state.SkipWithError("no Xvfb (./setup installs it)");
    virn::test::ignoreXErrors();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, VIRN_VST3_BUNDLE);
    if (found.isEmpty())
        return state.SkipWithError("no plug-in in the bundle");

    for (auto _ : state)
    {
        const int threadsBefore = threadCount();
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> hosted;
        double first = 0.0, others = 0.0;
        for (int k = 0; k < instances; ++k)
        {
            const auto start = std::chrono::steady_clock::now();
            hosted.push_back(openInstance(*found[0]));
            if (hosted.back() == nullptr)
                return state.SkipWithError("an instance did not load");
            (k == 0 ? first : others) += secondsSince(start);
        }
        longestTurnGapMs(2000);
        const int threadsUp = threadCount();
        const double heapUp = heapInUseMb();

        std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
        const auto editorsStart = std::chrono::steady_clock::now();
        for (auto& instance : hosted)
        {
            editors.emplace_back(instance->createEditorIfNeeded());
            if (editors.back() == nullptr)
                return state.SkipWithError("an instance has no editor");
            editors.back()->addToDesktop(juce::ComponentPeer::windowIsTemporary);
            editors.back()->setVisible(true);
        }
        const double editorsSeconds = secondsSince(editorsStart);
        const double gap = longestTurnGapMs(3000);
        const int threadsEditors = threadCount();
        const double heapEditors = heapInUseMb();
        editors.clear();
        longestTurnGapMs(1500);
        const double heapClosed = heapInUseMb();

        const auto closeStart = std::chrono::steady_clock::now();
        hosted.clear();
        const double closeSeconds = secondsSince(closeStart);
        longestTurnGapMs(1500);
        state.SetIterationTime(editorsSeconds);

        state.counters["open_first_s"] = first;
        state.counters["open_other_s"] = others / (instances - 1);
        state.counters["threads_each"] = double(threadsUp - threadsBefore) / instances;
        state.counters["threads_left"] = threadCount() - threadsBefore;
        state.counters["close_s"] = closeSeconds;
        state.counters["editors_s"] = editorsSeconds;
        state.counters["threads_editor"] = double(threadsEditors - threadsUp) / instances;
        state.counters["MB_editor"] = (heapEditors - heapUp) / instances;
        state.counters["MB_kept"] = (heapClosed - heapUp) / instances;
        state.counters["gap_ms"] = gap;
    }
}

BENCHMARK(hostedInstances)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
