// What hostile texts and folders cost on the message thread: a pasted code broken into 50,000
// pieces, a stored pedal order of 40,000 tokens, and the IR list of a folder of 50,000 files.
#include "rig/PedalOrder.h"
#include "rig/ShareTree.h"
#include "storage/ContentFolders.h"

#include <benchmark/benchmark.h>

namespace
{

void pasteOfFiftyThousandPieces(benchmark::State& state)
{
    juce::MemoryOutputStream text;
    text << "VRN1-";
    for (int i = 0; i < 50000; ++i)
        text << "AbC ";
    const auto pasted = text.toString();
    for (auto _ : state)
        benchmark::DoNotOptimize(virn::share::readPastedShare(pasted));
}
BENCHMARK(pasteOfFiftyThousandPieces)->Unit(benchmark::kMillisecond);

void pedalOrderOfFortyThousandTokens(benchmark::State& state)
{
    juce::MemoryOutputStream text;
    for (int i = 0; i < 40000; ++i)
        text << "pc3,";
    const auto order = text.toString();
    for (auto _ : state)
        benchmark::DoNotOptimize(virn::parsePedalOrder(order));
}
BENCHMARK(pedalOrderOfFortyThousandTokens)->Unit(benchmark::kMillisecond);

void irListOfFiftyThousandFiles(benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("virn-bench-irs");
    if (!folder.getChildFile("d9/IR 49999.wav").existsAsFile())
        for (int i = 0; i < 50000; ++i)
        {
            const auto file =
                folder.getChildFile("d" + juce::String(i % 10)).getChildFile("IR " + juce::String(i) + ".wav");
            file.getParentDirectory().createDirectory();
            file.create();
        }
    for (auto _ : state)
        benchmark::DoNotOptimize(virn::listIrFilesIn(folder));
}
BENCHMARK(irListOfFiftyThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
