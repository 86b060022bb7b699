// What hostile texts and folders cost on the message thread: a pasted code broken into 50,000
// pieces, a paste of 120 MB of short tokens, a stored pedal order of 40,000 tokens, and the IR
// list of a folder of 50,000 files.
#include "rig/PedalOrder.h"
#include "rig/ShareTree.h"
#include "storage/ContentFolders.h"

#include <benchmark/benchmark.h>

#include <vector>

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

// A paste near the size cap made of short tokens: every retry takes a prefix of the whole code,
// which must not be decoded again for each of them.
void pasteOfAHundredAndTwentyMegabytesOfShortTokens(benchmark::State& state)
{
    const auto pasted = "VRN1-" + juce::String::repeatedString("AB CD ", 20 * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(virn::share::readPastedShare(pasted));
}
BENCHMARK(pasteOfAHundredAndTwentyMegabytesOfShortTokens)->Unit(benchmark::kMillisecond)->Iterations(2);

// A code of 90 MB of text in one attribute, under a root that is no share, broken over 16 lines:
// each retry would inflate and parse it again.
void pasteOfANinetyMegabyteCodeInSixteenLines(benchmark::State& state)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream deflater(compressed, 1, -15);
        deflater.write("<NOT_A_SHARE a=\"", 16);
        std::vector<char> run(1 << 20, 'x');
        for (int i = 0; i < 90; ++i)
            deflater.write(run.data(), run.size());
        deflater.write("\"/>", 3);
        deflater.flush();
    }
    auto code = juce::Base64::toBase64(compressed.getData(), compressed.getDataSize())
                    .replaceCharacter('+', '-')
                    .replaceCharacter('/', '_')
                    .trimCharactersAtEnd("=");
    juce::String pasted = "VRN1-";
    const int piece = code.length() / 16 + 1;
    for (int i = 0; i < code.length(); i += piece)
        pasted << code.substring(i, i + piece) << "\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(virn::share::readPastedShare(pasted));
}
BENCHMARK(pasteOfANinetyMegabyteCodeInSixteenLines)->Unit(benchmark::kMillisecond)->Iterations(2);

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
