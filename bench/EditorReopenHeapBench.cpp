// What the editor leaves on the heap each time a host opens and closes it, over many opens of one
// instance: a host kept open for a day of sessions opens the window hundreds of times. Through
// the VST3 bundle with the framework's own VST3 hosting (the view in a host window of its own,
// on an Xvfb of the bench's own), and made on the processor directly, as the standalone program
// makes it. Each way three times:
//   never shown     made and deleted without reaching the screen (createEditorIfNeeded, delete)
//   shown           put on the desktop, painted, hidden and deleted
//   host repaints   never shown, while a window of the host's own repaints 30 times a second,
//                   as a host's meters do
//
// Each case opens the editor 40 times first (the process's caches, pictures and pools fill), then
// reads the C library's count of heap in use at every tenth of the opens that follow.
//
// Counters:
//   B_per_open   heap that each open and close leaves behind, bytes: the median of the ten tenths
//   B_low        the third lowest of the ten tenths' figures, bytes per open
//   B_high       the third highest (the two bound the noise around the figure)
//   opens        opens measured
//
// Where the bytes go when this program's own code leaves none (a JUCE 7.0.5 plug-in of a plain
// grey editor shows the same figures through the same hosting):
//   - never shown, through the bundle (about 450 B): the framework's X embedding waits for the
//     X server as the view goes (XSync), which moves two events per open from the socket into
//     the host's Xlib queue; the framework reads its X connection only when the socket has
//     something new, and a host that draws nothing sends nothing, so the queue grows by 2 x 208
//     bytes each open. Any X traffic of the host's (the "host repaints" case) empties it.
//   - shown (about 70 B directly, 140 B through the bundle): the framework makes a colour map
//     for every native window it creates and never frees it (48 bytes of Xlib's and one map in
//     the X server each); a plug-in's open makes two windows, the host's and the view's own.
#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "bench/BlockBenchSupport.h"
#include "processor/EditorFactory.h"
#include "processor/VirnProcessor.h"
#include "tests/support/XvfbDisplay.h"
#include "ui/editor/VirnEditor.h"

#include <algorithm>
#include <functional>
#include <malloc.h>
#include <memory>
#include <vector>

// Xlib's macros last: they clash with names in the headers above.
#include "tests/support/X11Screenshot.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int warmUpOpens = 40;
constexpr int measuredOpens = 300;
constexpr int countEvery = measuredOpens / 10;

enum Way
{
    neverShown,
    shown,
    hostRepaints
};

double heapInUse()
{
    const auto info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

void runLoopFor(int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
}

void runLoopUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!done() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
}

// A window of the host's own that redraws itself as a host's meters do.
struct HostWindow final : juce::Component, juce::Timer
{
    HostWindow()
    {
        setSize(300, 200);
        addToDesktop(0);
        setVisible(true);
        startTimerHz(30);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour::greyLevel(float(++frames % 64) / 64.0f)); }
    void timerCallback() override { repaint(); }
    int frames = 0;
};

void openAndClose(const std::function<juce::AudioProcessorEditor*()>& make, Way way)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(make());
    if (editor == nullptr)
        return;
    if (way == shown)
    {
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        runLoopUntil([&] { return editor->isShowing() && editor->getPeer() != nullptr; });
        runLoopFor(30);
        editor->setVisible(false);
        editor->removeFromDesktop();
    }
    runLoopFor(10);
    editor.reset();
    runLoopFor(10);
}

// The heap each open leaves, tenth by tenth of the run, sorted: their median is the figure, so
// that a large block another thread takes or lets go in one tenth (a model load the first opens
// started, finishing) does not decide it.
std::vector<double> perOpenByTenths(const std::vector<double>& heap)
{
    std::vector<double> slopes;
    for (size_t i = 1; i < heap.size(); ++i)
        slopes.push_back((heap[i] - heap[i - 1]) / countEvery);
    std::sort(slopes.begin(), slopes.end());
    return slopes;
}

void measureOpens(benchmark::State& state, const std::function<juce::AudioProcessorEditor*()>& make)
{
    const auto way = Way(state.range(0));
    std::unique_ptr<HostWindow> hostWindow;
    if (way == hostRepaints)
        hostWindow = std::make_unique<HostWindow>();
    for (int k = 0; k < warmUpOpens; ++k)
        openAndClose(make, way);
    runLoopFor(300);
    std::vector<double> heap { heapInUse() };
    for (int k = 1; k <= measuredOpens; ++k)
    {
        openAndClose(make, way);
        if (k % countEvery == 0)
            heap.push_back(heapInUse());
    }
    const auto slopes = perOpenByTenths(heap);
    state.counters["B_per_open"] = 0.5 * (slopes[4] + slopes[5]);
    state.counters["B_low"] = slopes[2];
    state.counters["B_high"] = slopes[7];
    state.counters["opens"] = measuredOpens;
}

bool haveDisplay(benchmark::State& state)
{
    if (!virn::test::XvfbDisplay::forProcess().ok())
    {
        state.SkipWithError("no Xvfb (./setup installs it)");
        return false;
    }
    virn::test::ignoreXErrors();
    return true;
}

void throughTheVst3Bundle(benchmark::State& state)
{
    if (!haveDisplay(state))
        return;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, VIRN_VST3_BUNDLE);
    if (found.isEmpty())
        return state.SkipWithError("no plug-in in the bundle");
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], rate, block, error);
    if (instance == nullptr)
        return state.SkipWithError("the instance did not load");
    instance->setPlayConfigDetails(2, 2, rate, block);
    instance->prepareToPlay(rate, block);
    for (auto _ : state)
        measureOpens(state, [&] { return instance->createEditorIfNeeded(); });
    instance.reset();
    runLoopFor(300);
}

void onTheProcessorDirectly(benchmark::State& state)
{
    if (!haveDisplay(state))
        return;
    virn::installEditorFactory(&virn::createVirnEditor);
    virn::VirnProcessor processor(false);
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    for (auto _ : state)
        measureOpens(state, [&] { return processor.createEditorIfNeeded(); });
}

void ways(benchmark::internal::Benchmark* b)
{
    b->ArgName("way")->Arg(neverShown)->Arg(shown)->Arg(hostRepaints)->Iterations(1)->Unit(benchmark::kSecond);
}

} // namespace

BENCHMARK(throughTheVst3Bundle)->Apply(ways);
BENCHMARK(onTheProcessorDirectly)->Apply(ways);

int main(int argc, char** argv)
{
    setenv("VIRN_NO_UPDATE_CHECK", "1", 1);
    return virn::bench::runBenchmarksOnScratchHome(argc, argv, "virn-editor-reopen-bench");
}
