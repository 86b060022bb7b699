// Cost of the session state on the host's save and load thread: writing a dual rig with an
// embedded capture (saved again as it was, and with the capture changed on disk before each
// save, which encodes it again), and restoring it. Counters: bytes of the state and
// milliseconds per call.
#include "../tests/processor/ProcessorProbe.h"
#include "processor/VirnProcessor.h"
#include "session/SessionCodec.h"
#include "session/SessionFiles.h"

#include <benchmark/benchmark.h>

namespace
{

juce::File benchCapture()
{
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("virn-session-bench.nam");
    if (!file.existsAsFile())
    {
        // 300 kB of capture-like JSON text (numbers compress about as well as real weights).
        juce::Random r(5);
        juce::String text = "{\"weights\":[";
        for (int i = 0; i < 30000; ++i)
            text << juce::String(r.nextFloat() * 2.0f - 1.0f, 6) << ",";
        text << "0]}";
        file.replaceWithText(text);
    }
    return file;
}

struct Rig
{
    Rig()
    {
        // Carried as a path, as a loaded capture is; the save embeds it either way.
        virn::test::probe(processor).pedalCapturePath(0) = benchCapture().getFullPathName();
        processor.getStateInformation(state);
    }
    juce::ScopedJuceInitialiser_GUI gui;
    virn::VirnProcessor processor;
    juce::MemoryBlock state;
};

Rig& rig()
{
    static Rig r;
    return r;
}

void BM_WriteSessionState(benchmark::State& s)
{
    auto& r = rig();
    juce::MemoryBlock block;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (auto _ : s)
    {
        r.processor.getStateInformation(block);
        benchmark::DoNotOptimize(block.getData());
    }
    s.counters["stateBytes"] = double(block.getSize());
    s.counters["msPerSave"] = (juce::Time::getMillisecondCounterHiRes() - start) / double(s.iterations());
}

void BM_WriteSessionStateOfAChangedCapture(benchmark::State& s)
{
    auto& r = rig();
    const auto file = benchCapture();
    const auto text = file.loadFileAsString();
    juce::MemoryBlock block;
    double ms = 0.0;
    int saves = 0;
    for (auto _ : s)
    {
        s.PauseTiming();
        file.replaceWithText(text.dropLastCharacters(2) + juce::String(saves % 10) + "]}");
        s.ResumeTiming();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        r.processor.getStateInformation(block);
        ms += juce::Time::getMillisecondCounterHiRes() - start;
        ++saves;
        benchmark::DoNotOptimize(block.getData());
    }
    file.replaceWithText(text);
    s.counters["stateBytes"] = double(block.getSize());
    s.counters["msPerSave"] = ms / double(std::max(saves, 1));
}

void BM_RestoreSessionState(benchmark::State& s)
{
    auto& r = rig();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (auto _ : s)
        r.processor.setStateInformation(r.state.getData(), int(r.state.getSize()));
    s.counters["stateBytes"] = double(r.state.getSize());
    s.counters["msPerRestore"] = (juce::Time::getMillisecondCounterHiRes() - start) / double(s.iterations());
}

// Restores the rig's own state changed by `spoil` over and over, and reports what one restore of
// it costs.
template <typename Spoil> void restoreSpoiltState(benchmark::State& s, Spoil&& spoil)
{
    auto& r = rig();
    auto xml = juce::AudioProcessor::getXmlFromBinary(r.state.getData(), int(r.state.getSize()));
    spoil(*xml);
    juce::MemoryBlock hostile;
    juce::AudioProcessor::copyXmlToBinary(*xml, hostile);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (auto _ : s)
        r.processor.setStateInformation(hostile.getData(), int(hostile.getSize()));
    s.counters["stateBytes"] = double(hostile.getSize());
    s.counters["msPerRestore"] = (juce::Time::getMillisecondCounterHiRes() - start) / double(s.iterations());
}

// A host's state whose MIDI map is 4 MB of pieces that name no parameter ("=;"): each is read,
// none may cost a walk through the parameter list.
void BM_RestoreSessionStateWithAHostileMidiMap(benchmark::State& s)
{
    restoreSpoiltState(s, [](juce::XmlElement& xml) {
        xml.setAttribute("midiMap", juce::String::repeatedString("=;", 2 * 1024 * 1024));
    });
}

// A host's state whose remembered guitar-cab values are 40 MB of "1," (twenty million pieces):
// only the first five are values, and the rest may cost neither a string each nor the memory.
void BM_RestoreSessionStateWithAHostileGuitarCabList(benchmark::State& s)
{
    restoreSpoiltState(s, [](juce::XmlElement& xml) {
        xml.getChildByName("VIRN_FILES")
            ->setAttribute("userIrParams", juce::String::repeatedString("1,", 20 * 1000 * 1000));
    });
}

// A host's state and a rig file whose cab IR path is 200 kB of "./": the framework's reading of
// a path removes such pieces one by one, so a path that long must never be read as one.
juce::String hostilePath() { return "/" + juce::String::repeatedString("./", 100000) + "cab.wav"; }

void BM_RestoreSessionStateWithAHostilePath(benchmark::State& s)
{
    restoreSpoiltState(
        s, [](juce::XmlElement& xml) { xml.getChildByName("VIRN_FILES")->setAttribute("ir0", hostilePath()); });
}

void BM_ApplyRigTreeWithAHostilePath(benchmark::State& s)
{
    auto& r = rig();
    auto tree = r.processor.rigs().makeRigTree("hostile");
    tree.getChildWithName("FILES").setProperty("ir0", hostilePath(), nullptr);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (auto _ : s)
    {
        juce::String message;
        r.processor.rigs().applyRigTree(message, tree);
    }
    s.counters["msPerApply"] = (juce::Time::getMillisecondCounterHiRes() - start) / double(s.iterations());
}

void BM_DecodeEmbeddedCapture(benchmark::State& s)
{
    juce::ValueTree files("VIRN_FILES");
    virn::embedFileData(files, "ampCapture", benchCapture().getFullPathName());
    const auto text = files.getProperty("ampCapture_data").toString();
    for (auto _ : s)
    {
        juce::MemoryBlock packed, content;
        virn::session::decodeBlockText(text, packed, virn::session::maxEmbeddedCompressedBytes);
        virn::session::inflateZlib(packed, content, virn::session::maxEmbeddedFileBytes);
        benchmark::DoNotOptimize(content.getData());
    }
    s.counters["textBytes"] = double(text.getNumBytesAsUTF8());
}

} // namespace

BENCHMARK(BM_WriteSessionState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSessionStateOfAChangedCapture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreSessionState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreSessionStateWithAHostileMidiMap)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RestoreSessionStateWithAHostileGuitarCabList)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RestoreSessionStateWithAHostilePath)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ApplyRigTreeWithAHostilePath)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecodeEmbeddedCapture)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
