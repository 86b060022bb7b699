// Cost of the cab stage at 48 kHz: cab A with both mics on user IRs and cab B on a user IR,
// in stereo, per block of 64 and 256 samples, with 50 ms and 500 ms IR files (the cabinet
// keeps at most 300 ms of an IR). Also one convolution slot alone with the full IR length, with
// peak_share: its head's and spectral products' multiply-adds a frame (a complex product is four)
// against this core's widest FMA loop, measured first in the same run (fma_peak_gmacs).
#include "bench/BlockBenchSupport.h"
#include "bench/FmaPeak.h"
#include "chain/ChainRenderer.h"
#include "engines/cab/CabSim.h"
#include "stages/cab/CabStage.h"
#include "tests/support/ChainTestParams.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <random>
#include <thread>

namespace
{
// Times cabinet convolution at two levels, the full stage with two cabs and a single slot run
// directly. The stage benchmark goes through files: noise responses are written to the temp
// folder, loaded into both cabs, and blocks are played until the installed sizes settle, after
// which the clock starts. The slot benchmark installs its response from memory and also relates
// its arithmetic to the core's peak. Both take block size and response length in milliseconds as
// arguments, and both read the peak that main has filled in before they run.
constexpr double rate = 48000.0;
// Multiply-adds a second, zero until main's runner has measured it; the counters scale it by 1e-9
// to giga.
double g_peak = 0.0;

// A unit spike at sample 2 over seeded noise whose envelope falls to exp(-3), about 5 %, at the
// end. The same seed and length give the same response, so runs stay comparable.
juce::AudioBuffer<float> decayingIr(int length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, 0.3f);
    juce::AudioBuffer<float> ir(1, length);
    for (int i = 0; i < length; ++i)
        ir.setSample(0, i, (i == 2 ? 1.0f : 0.0f) + g(rng) * std::exp(-3.0f * i / (float)length));
    return ir;
}

juce::File irFile(double seconds, unsigned seed)
{
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("virn-cab-bench-" + juce::String(seconds) + "-" + juce::String(seed) + ".wav");
    // An existing file is reused, even from an earlier run. After a change to decayingIr the old
    // files must be deleted, or the new shape is never used.
    if (!file.existsAsFile())
    {
        juce::WavAudioFormat wav;
        // The writer takes over the stream, and its destruction at the end of this scope completes
        // the file before the path is returned.
        std::unique_ptr<juce::AudioFormatWriter> w(
            wav.createWriterFor(new juce::FileOutputStream(file), rate, 1, 24, {}, 0));
        const auto ir = decayingIr(static_cast<int>(seconds * rate), seed);
        w->writeFromAudioSampleBuffer(ir, 0, ir.getNumSamples());
    }
    return file;
}

// Runs blocks until the loader has installed every IR (the engines' sizes stop changing).
template <typename Run> void waitForLoads(Run&& run, virn::CabSim& a, virn::CabSim& b)
{
    // Starting last at -1 keeps the first pass from counting as stable.
    int stable = 0, last = -1;
    for (int i = 0; i < 4000 && stable < 50; ++i)
    {
        run();
        const int sizes = a.slot(2).currentIrSize(a.slot(2).activeEngine())
                          + a.slot(3).currentIrSize(a.slot(3).activeEngine())
                          + b.slot(2).currentIrSize(b.slot(2).activeEngine());
        // A changed size or a swap in progress resets the count, so 50 quiet passes in a row are
        // needed. The loop also ends after 4000 passes.
        stable = sizes == last && !a.isSwapping() && !b.isSwapping() ? stable + 1 : 0;
        last = sizes;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CabStageTwoMicsAndCabB(benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the cabs and the stage.
    const juce::ScopedJuceInitialiser_GUI framework;
    const int block = static_cast<int>(state.range(0));
    const double seconds = static_cast<double>(state.range(1)) / 1000.0;

    virn::test::ChainTestParams params;
    params.set("cabBOn", 1.0f);
    params.set("cabStereo", 1.0f);
    virn::ChainRenderer chain(false);
    chain.bindParameters(params.resolver());
    virn::CabSim cabA, cabB;
    virn::CabStage stage(chain, cabA, cabB, params.resolver());
    virn::CabMatch match;
    stage.setCabMatch(&match, nullptr);
    juce::String error;
    cabA.loadIrFile(error, 0, irFile(seconds, 1));
    cabA.loadIrFile(error, 1, irFile(seconds, 2));
    cabB.loadIrFile(error, 0, irFile(seconds, 3));
    cabA.prepare(rate, block);
    cabB.prepare(rate, block);
    chain.prepare(rate, block);
    stage.prepare(rate, block);
    {
        // The match is published only when both cabs yield a response.
        juce::AudioBuffer<float> irA, irB;
        if (virn::applyMicSettings(cabA, 0, true, irA) && virn::applyMicSettings(cabB, 0, true, irB))
            match.publish(virn::analyseCabMatch(irA, irB, rate));
    }

    juce::AudioBuffer<float> host(2, block);
    std::vector<float> mono((size_t)block), second((size_t)block);
    // 196 Hz completes whole cycles in 48000 samples, so the wrap in run is seamless and the float
    // argument stays small enough to be precise.
    int64_t phase = 0;
    const auto run = [&] {
        for (int i = 0; i < block; ++i, ++phase)
            mono[(size_t)i] =
                0.3f * std::sin(2.0f * 3.14159265f * 196.0f * static_cast<float>(phase % 48000) / 48000.0f);
        virn::ChainBlock b { chain, host };
        b.numSamples = block;
        b.mono = mono.data();
        b.second = second.data();
        stage.process(b);
    };
    waitForLoads(run, cabA, cabB);
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(mono.data());
    }
    load.report(state, block, rate);
    state.counters["fma_peak_gmacs"] = g_peak * 1e-9;
}

void ConvolutionSlotAlone(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const int block = static_cast<int>(state.range(0));
    const int length = static_cast<int>(static_cast<double>(state.range(1)) / 1000.0 * rate);
    virn::ConvolutionSlot slot;
    slot.prepare({ rate, (juce::uint32)block, 1 });
    auto ir = decayingIr(length, 4);
    slot.installDirect(ir, rate);
    slot.prepare({ rate, (juce::uint32)block, 1 });
    std::vector<float> data((size_t)block, 0.1f);
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        slot.process(data.data(), block);
        benchmark::DoNotOptimize(data.data());
    }
    const auto& conv = slot.engine(slot.activeEngine()).partitioned();
    const double p = conv.partitionSize();
    // A partly filled last partition costs a full one; a response no longer than p has only the
    // head.
    const double partitions = conv.irLength() > p ? std::ceil((conv.irLength() - p) / p) : 0.0;
    // The head costs p a frame, and each partition multiplies p + 1 bins once per p frames. With p
    // = 64 and 2400 taps: 37 partitions, 64 + 4 * 37 * 65 / 64, about 214.
    load.report(state, block, rate, p + 4.0 * partitions * (p + 1.0) / p, g_peak);
    state.counters["fma_peak_gmacs"] = g_peak * 1e-9;
}
} // namespace

BENCHMARK(CabStageTwoMicsAndCabB)
    ->ArgsProduct({ { 64, 256 }, { 50, 500 } })
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(ConvolutionSlotAlone)->ArgsProduct({ { 64, 256 }, { 50, 500 } })->Unit(benchmark::kMicrosecond);
int main(int argc, char** argv) { return virn::bench::runBenchmarksWithFmaPeak(argc, argv, g_peak); }
