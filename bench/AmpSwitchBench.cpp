// Cost of the host blocks that follow a change of amp while the guitar plays: 48 kHz, blocks of
// 256, the whole processor with the embedded built-in captures and ROVAVURAD models. One
// iteration is one change back or forth (between the ROVAVURAD channels BLAST 1 and CLEAN 1,
// between ROVAVURAD and ZOZEROZOVO, or between ZOZEROZOVO and DOVUDO) and the half second of
// blocks after it (a 110 Hz sine at 0.3, bench/BlockBenchSupport.h); with change 0 the amp stays,
// for comparison. The captures a change leaves behind are fed silence until they rest, within
// that half second.
//   rt_load         over the half seconds after the changes (bench/RealTimeLoad.h)
//   slowest_block   the slowest single block of all iterations over the block's duration
#include <benchmark/benchmark.h>

#include "BlockBenchSupport.h"

#include "processor/VirnProcessor.h"

#include <algorithm>
#include <chrono>

namespace
{
void ampSwitchBlocks(benchmark::State& state)
{
    constexpr int block = 256;
    constexpr double rate = 48000.0;
    const int pair = int(state.range(0));
    const bool change = state.range(1) != 0;
    virn::VirnProcessor processor(false);
    auto set = [&processor](const char* id, float plain) {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    };
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    if (pair < 2)
    {
        processor.rovavurad().startRovavuradLoad();
        const auto until = juce::Time::getMillisecondCounter() + 120000;
        while (processor.rovavurad().getRovavuradStatus().isEmpty() && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep(10);
        if (processor.rovavurad().rovavuradLoadedCount() == 0)
        {
            state.SkipWithError("no ROVAVURAD model in this build");
            return;
        }
        set("anOn", 1.0f);
        set("anChannel", 2.0f);
    }
    set("ampModel", 2.0f);
    set("ampGain", 6.0f);

    bool there = false;
    const auto switchOver = [&] {
        there = !there;
        if (pair == 0)
            set("anChannel", there ? 0.0f : 2.0f);
        else if (pair == 1)
            set("anOn", there ? 0.0f : 1.0f);
        else
            set("ampModel", there ? 0.0f : 2.0f);
    };

    virn::bench::SineBlocks blocks(processor, block, rate);
    const int blocksAfter = int(0.5 * rate / block);
    for (int warm = 0; warm < 2 * blocksAfter; ++warm)
        blocks.play();
    double slowest = 0.0;
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        if (change)
            switchOver();
        for (int b = 0; b < blocksAfter; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            blocks.play();
            slowest =
                std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    load.report(state, double(blocksAfter) * block, rate);
    state.counters["slowest_block"] = slowest * rate / block;
    static const char* names[] { "ROVAVURAD BLAST 1 / CLEAN 1", "ROVAVURAD / ZOZEROZOVO", "ZOZEROZOVO / DOVUDO" };
    state.SetLabel(std::string(names[pair]) + (change ? ", a change each half second" : ", no change"));
}
} // namespace

BENCHMARK(ampSwitchBlocks)
    ->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })
    ->ArgNames({ "pair", "change" })
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksOnScratchHome(argc, argv, "virn-amp-switch-bench"); }
