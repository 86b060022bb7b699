// Where the time of a capture load goes, for the four built-in amps' captures and the test
// capture, at 48 kHz, block 128, on the road a slot takes for a capture it has never probed:
//   parse_ms    reading the file and building the network
//   warm_ms     the first reset and warm-up
//   copies_ms   building the three copies of the oversampled run
//   fit_ms      fitting the model and its copies to the slot (their resets and warm-ups)
//   gain_ms     the gain probe (six passes of half a second) on the model
//   sat_ms      the saturation probe (a silence pass and eighteen measuring passes) on the model
//   probes_now_ms  both probes as a slot runs them: the gain probe on the model while the copies
//               play the saturation passes side by side
//   probe_share gain_ms + sat_ms over a load with the probes one after the other
//   load_before_ms, load_now_ms  the whole load with the probes one after the other, and now
//   sat_same    1 when the copies' saturation result equals the model's, bit for bit
// and, for reference, a whole load into a slot that remembers the probes' results (a second
// chain, a second processor of the process). The program's main measures the core's FMA peak
// first and names it in the run's context.
#include <benchmark/benchmark.h>

#include "bench/BlockBenchSupport.h"
#include "bench/FmaPeak.h"
#include "engines/capture/CaptureProbes.h"
#include "engines/capture/NamSlot.h"
#include "model/loader.h"
#include "model/model_file.h"
#include "storage/EmbeddedAssets.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 128;
double g_peak = 0.0;

struct BenchCapture
{
    const char* name;
    const char* resource; // null: the test capture file
};
constexpr BenchCapture captures[] = { { "DOVUDO", "ampcap_nebula_nam" },
                                      { "DAZU", "ampcap_vega_nam" },
                                      { "ZOZEROZOVO", "ampcap_betelgeuse_nam" },
                                      { "VIRIVU BX", "ampcap_virivu_nam" },
                                      { "test capture", nullptr } };

// The capture as a file of its own (the embedded ones are written out once per run).
juce::File captureFile(int index)
{
    const auto& c = captures[index];
    if (c.resource == nullptr)
        return virn::bench::benchCaptureFile();
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("virn-capture-load-bench")
                          .getChildFile(juce::String(c.resource) + ".nam");
    if (!file.existsAsFile())
    {
        size_t size = 0;
        const void* data = virn::findEmbeddedResource(c.resource, size);
        if (data == nullptr || size == 0)
            return {};
        file.getParentDirectory().createDirectory();
        file.replaceWithData(data, size);
    }
    return file;
}

double millisecondsOf(const std::function<void()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void loadPhases(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    const auto file = captureFile(index);
    if (!file.existsAsFile())
    {
        state.SkipWithError("capture not found");
        return;
    }
    const std::filesystem::path path(file.getFullPathName().toStdString());
    constexpr int flags = nam::kLoadFlagOverrideWarmUpDefault;
    double parse = 0, warm = 0, gain = 0, saturation = 0, probes = 0, copies = 0, fit = 0;
    bool exact = true;
    for (auto _ : state)
    {
        nam::ModelFileData data;
        std::unique_ptr<nam::DSP> model;
        parse += millisecondsOf([&] { model = nam::load_model_file(path, data, flags); });
        if (model == nullptr)
        {
            state.SkipWithError("the capture does not load");
            return;
        }
        warm += millisecondsOf([&] { model->reset_and_warm_up(benchRate, benchBlock); });
        std::vector<std::unique_ptr<nam::DSP>> extra;
        std::vector<nam::DSP*> pointers;
        copies += millisecondsOf([&] {
            for (int i = 0; i < 3; ++i)
            {
                extra.push_back(nam::create_model(data, flags));
                pointers.push_back(extra.back().get());
            }
        });
        float makeup[virn::kMakeupPoints] {}, depth[virn::kSaturationPoints] {};
        gain += millisecondsOf([&] { virn::measureGainMakeup(*model, benchRate, benchBlock, makeup); });
        saturation += millisecondsOf([&] { virn::measureSaturationDepth(*model, benchRate, benchBlock, depth); });
        // The slot's road: the gain probe on the model while the copies play the saturation
        // passes (an unknown network: measured, never remembered).
        float makeupNow[virn::kMakeupPoints] {}, depthNow[virn::kSaturationPoints] {};
        model->reset_and_warm_up(benchRate, benchBlock);
        probes += millisecondsOf([&] {
            virn::measureProbesOnce({ 0, benchRate, benchBlock, false }, *model, pointers, true, true, makeupNow,
                                    depthNow);
        });
        exact = exact && std::equal(depth, depth + virn::kSaturationPoints, depthNow);
        fit += millisecondsOf([&] {
            model->reset_and_warm_up(benchRate, benchBlock);
            for (auto& e : extra)
                e->reset_and_warm_up(benchRate, benchBlock);
        });
        benchmark::DoNotOptimize(depth[0] + makeup[0] + makeupNow[0]);
    }
    const double n = static_cast<double>(state.iterations());
    const double rest = parse + warm + copies + fit;
    state.counters["parse_ms"] = parse / n;
    state.counters["warm_ms"] = warm / n;
    state.counters["copies_ms"] = copies / n;
    state.counters["fit_ms"] = fit / n;
    state.counters["gain_ms"] = gain / n;
    state.counters["sat_ms"] = saturation / n;
    state.counters["probes_now_ms"] = probes / n;
    state.counters["probe_share"] = (gain + saturation) / std::max(1e-9, rest + gain + saturation);
    state.counters["load_before_ms"] = (rest + gain + saturation) / n;
    state.counters["load_now_ms"] = (rest + probes) / n;
    state.counters["sat_same"] = exact ? 1.0 : 0.0;
    state.counters["peak_GMACs"] = g_peak / 1.0e9;
    state.SetLabel(captures[index].name);
}

// A whole load into a slot with both probes on, their results remembered from the first
// iteration on: what every later chain or processor of the process pays.
void rememberedLoad(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    const auto file = captureFile(index);
    virn::NamSlot slot;
    slot.gainProbeEnabled = true;
    slot.noiseGuardsEnabled = true;
    slot.modelOversampling = 4;
    slot.prepare(benchRate, benchBlock);
    virn::NamSlot::Prepared warmUp;
    slot.prepareCapture(warmUp, file); // measures and remembers the probes
    if (warmUp.model == nullptr)
    {
        state.SkipWithError(warmUp.error.isEmpty() ? "the capture does not load" : warmUp.error.toRawUTF8());
        return;
    }
    for (auto _ : state)
    {
        virn::NamSlot::Prepared p;
        slot.prepareCapture(p, file);
        benchmark::DoNotOptimize(p.model.get());
    }
    state.counters["peak_GMACs"] = g_peak / 1.0e9;
    state.SetLabel(captures[index].name);
}
} // namespace

BENCHMARK(loadPhases)->DenseRange(0, 4)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(rememberedLoad)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithFmaPeak(argc, argv, g_peak); }
