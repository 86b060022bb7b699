// What the session state weighs and costs where a DAW asks for it (every save, autosave, undo
// point, duplicated track): the state of one instance for a factory rig, for a rig with a 10 MB
// user capture and two user IRs, for a dual rig with both chains on their own captures, and for
// one capture and one IR that several keys of both chains refer to; ten instances saved in a
// row, each with its own capture; and a state restored where its files are gone, saved and
// restored again (a capture that does not load on the other computer is not restored, so these
// are real captures).
//
// Counters:
//   stateBytes    bytes of the state one save writes (for several instances: all together)
//   msPerSave     milliseconds of one getStateInformation (for several instances: all of them)
//   msPerRestore  milliseconds of one setStateInformation that writes the recovered files
//   grownBytes    how much the state grew over three rounds of restore and save elsewhere
//   filesFirst, filesLast  the files embedded in the first state and in the last
#include "../tests/processor/ProcessorProbe.h"
#include "BlockBenchSupport.h"
#include "processor/VirnProcessor.h"
#include "session/SessionCodec.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

juce::File scratch()
{
    static const auto folder = [] {
        auto f = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("files");
        f.createDirectory();
        return f;
    }();
    return folder;
}

// Capture-like JSON of about `bytes`: weights printed to nine decimals compress about as well
// as a real capture's (to some 43 %).
juce::File capture(const juce::String& name, int bytes, int seed)
{
    const auto file = scratch().getChildFile(name);
    if (file.getSize() == juce::int64(bytes))
        return file;
    juce::Random r(seed);
    juce::MemoryOutputStream out;
    out << "{\"version\":\"0.5.4\",\"architecture\":\"WaveNet\",\"weights\":[";
    while (int(out.getDataSize()) < bytes - 16)
        out << juce::String(r.nextFloat() * 2.0f - 1.0f, 9) << ",";
    while (int(out.getDataSize()) < bytes - 3)
        out << "0";
    out << "0]}";
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

// A decaying noise IR of 24-bit mono WAV, as a cab IR of `samples` at 48 kHz.
juce::File impulse(const juce::String& name, int samples, int seed)
{
    const auto file = scratch().getChildFile(name);
    if (file.existsAsFile())
        return file;
    juce::AudioBuffer<float> ir(1, samples);
    juce::Random r(seed);
    for (int i = 0; i < samples; ++i)
        ir.setSample(0, i, (r.nextFloat() * 2.0f - 1.0f) * std::exp(-float(i) / 300.0f));
    juce::WavAudioFormat format;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream.get(), 48000.0, 1, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer(ir, 0, samples);
    }
    return file;
}

// The files a state carries inside it, chain B's nested ones included.
int embeddedFiles(const juce::MemoryBlock& state)
{
    const auto xml = virn::session::decodeStateXml(state.getData(), int(state.getSize()));
    if (xml == nullptr)
        return 0;
    int count = 0;
    if (const auto* files = xml->getChildByName("VIRN_FILES"))
        for (int i = 0; i < files->getNumAttributes(); ++i)
            count += files->getAttributeName(i).endsWith("_data") ? 1 : 0;
    if (const auto* chainB = xml->getChildByName("CHAIN_B"))
    {
        juce::MemoryBlock nested;
        if (nested.fromBase64Encoding(chainB->getStringAttribute("state")))
            count += embeddedFiles(nested);
    }
    return count;
}

void loadIrs(virn::VirnProcessor& p, const juce::File& mic1, const juce::File& mic2)
{
    juce::String error;
    p.cabinets().loadCabIr(error, 0, mic1);
    p.cabinets().loadCabIr(error, 1, mic2);
}

// A capture is carried as its path, as a loaded one is; the save embeds it either way.
void setCapture(virn::VirnProcessor& p, int slot, const juce::File& file)
{
    virn::test::probe(p).pedalCapturePath(slot) = file.getFullPathName();
}

void measureSaves(benchmark::State& s, virn::VirnProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block); // the autosave before: what stays encoded is encoded
    double ms = 0.0;
    for (auto _ : s)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        p.getStateInformation(block);
        ms += juce::Time::getMillisecondCounterHiRes() - start;
        benchmark::DoNotOptimize(block.getData());
    }
    s.counters["stateBytes"] = double(block.getSize());
    s.counters["msPerSave"] = ms / double(std::max<benchmark::IterationCount>(s.iterations(), 1));
}

void BM_FactoryRigState(benchmark::State& s)
{
    virn::VirnProcessor p;
    if (!p.rigs().loadFactoryRig(int(s.range(0))).isEmpty())
        return s.SkipWithError("the factory rig did not load");
    measureSaves(s, p);
}

void BM_UserCaptureAndTwoIrs(benchmark::State& s)
{
    virn::VirnProcessor p;
    setCapture(p, 0, capture("user-10MB.nam", 10 << 20, 1));
    loadIrs(p, impulse("close.wav", 4800, 1), impulse("room.wav", 24000, 2));
    measureSaves(s, p);
}

void BM_DualRigOnTwoCaptures(benchmark::State& s)
{
    virn::VirnProcessor p;
    setCapture(p, 0, capture("user-10MB.nam", 10 << 20, 1));
    setCapture(*p.getChainB(), 0, capture("user-10MB-b.nam", 10 << 20, 2));
    measureSaves(s, p);
}

// One capture in a pedal slot of each chain and one IR on both microphones: every key embeds
// its own copy, chain B's inside the nested text.
void BM_OneFileUnderSeveralKeys(benchmark::State& s)
{
    virn::VirnProcessor p;
    const auto shared = capture("user-10MB.nam", 10 << 20, 1);
    setCapture(p, 0, shared);
    setCapture(p, 1, shared);
    setCapture(*p.getChainB(), 0, shared);
    const auto ir = impulse("close.wav", 4800, 1);
    loadIrs(p, ir, ir);
    measureSaves(s, p);
}

// range(1) tracks, each instance on a capture of its own of range(0) bytes and two IRs of its
// own: a DAW's save asks them one after the other. Two tracks' six files stay encoded from one
// save to the next; ten tracks' thirty are more than are kept, and every save encodes them all.
void BM_InstancesInARow(benchmark::State& s)
{
    std::vector<std::unique_ptr<virn::VirnProcessor>> tracks;
    const int bytes = int(s.range(0));
    for (int i = 0; i < int(s.range(1)); ++i)
    {
        tracks.push_back(std::make_unique<virn::VirnProcessor>());
        const auto tag = juce::String(i) + "-" + juce::String(bytes);
        setCapture(*tracks.back(), 0, capture("track" + tag + ".nam", bytes, 100 + i));
        loadIrs(*tracks.back(), impulse("track" + juce::String(i) + "-1.wav", 4800, 200 + i),
                impulse("track" + juce::String(i) + "-2.wav", 4800, 300 + i));
    }
    juce::MemoryBlock block;
    for (auto& t : tracks)
        t->getStateInformation(block); // the autosave before
    double ms = 0.0, total = 0.0;
    for (auto _ : s)
    {
        total = 0.0;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (auto& t : tracks)
        {
            t->getStateInformation(block);
            total += double(block.getSize());
        }
        ms += juce::Time::getMillisecondCounterHiRes() - start;
    }
    s.counters["stateBytes"] = total;
    s.counters["msPerSave"] = ms / double(std::max<benchmark::IterationCount>(s.iterations(), 1));
}

// The dual rig's state on a computer without its files: restored (the files written to
// "Recovered Files"), saved, and that state restored on yet another one, three times.
void BM_RoundTripsWhereTheFilesAreGone(benchmark::State& s)
{
    juce::MemoryBlock first;
    {
        virn::VirnProcessor p;
        const juce::File real(VIRN_TESTDATA_DIR "/captures/pantheon-od1-bal-up-a1.nam");
        if (!real.existsAsFile())
            return s.SkipWithError("the real test capture is missing");
        real.copyFileTo(scratch().getChildFile("gone-a.nam"));
        scratch().getChildFile("gone-b.nam").replaceWithText(real.loadFileAsString() + "\n");
        setCapture(p, 0, scratch().getChildFile("gone-a.nam"));
        setCapture(*p.getChainB(), 0, scratch().getChildFile("gone-b.nam"));
        loadIrs(p, impulse("gone-1.wav", 4800, 9), impulse("gone-2.wav", 4800, 10));
        p.parameters.state.setProperty("rigKind", "user", nullptr);
        p.getStateInformation(first);
    }
    for (auto* name : { "gone-a.nam", "gone-b.nam", "gone-1.wav", "gone-2.wav" })
        scratch().getChildFile(name).deleteFile();

    const juce::String oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    double restoreMs = 0.0;
    int restores = 0;
    juce::MemoryBlock state;
    for (auto _ : s)
    {
        state = first;
        for (int round = 0; round < 3; ++round)
        {
            // Each round a computer of its own: a home without the recovered files.
            const auto home = scratch().getChildFile("home" + juce::String(round));
            home.deleteRecursively();
            home.createDirectory();
            setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
            virn::VirnProcessor p;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            p.setStateInformation(state.getData(), int(state.getSize()));
            restoreMs += juce::Time::getMillisecondCounterHiRes() - start;
            ++restores;
            p.getStateInformation(state);
        }
    }
    setenv("HOME", oldHome.toRawUTF8(), 1);
    s.counters["stateBytes"] = double(state.getSize());
    s.counters["grownBytes"] = double(state.getSize()) - double(first.getSize());
    s.counters["msPerRestore"] = restoreMs / double(std::max(restores, 1));
    s.counters["filesFirst"] = embeddedFiles(first);
    s.counters["filesLast"] = embeddedFiles(state);
}

} // namespace

BENCHMARK(BM_FactoryRigState)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserCaptureAndTwoIrs)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DualRigOnTwoCaptures)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneFileUnderSeveralKeys)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstancesInARow)
    ->Args({ 300000, 2 })
    ->Args({ 300000, 10 })
    ->Args({ 10 << 20, 10 })
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripsWhereTheFilesAreGone)->Iterations(1)->Unit(benchmark::kMillisecond);
// The files (some 130 MB) lie in the scratch home, removed with it.
int main(int argc, char** argv) { return virn::bench::runBenchmarksOnScratchHome(argc, argv, "virn-state-size-bench"); }
