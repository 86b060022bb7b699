// What a rig costs while its tails die away, beside what it costs played: the whole processor
// (chain A with its chain B) at 48 kHz in blocks of 128, first on a sustained 110 Hz sine, then on
// a plucked note of two seconds followed by a minute of exact silence. The host's floating-point
// mode is left as a host may leave it (flush-to-zero and denormals-are-zero off): reverb, delay and
// filter memories decaying towards zero pass through the subnormal range, where an x86 core takes
// many times longer per operation, and a block that pays for that shows here.
//
// A block's cost is the processing thread's own CPU time (bench/RealTimeLoad.h), so that other work
// on the machine does not pass for a dear block; each figure is that time's share of real time.
//
//   steady     on the sustained note
//   decay_0_2, decay_2_10, decay_10_30, decay_30_60
//              over that stretch of seconds after the plucked note's end
//   worst_vs_steady
//              the dearest quarter second of the decay over the steady figure
//
// The rigs: the default rig, the factory rigs with the longest echoes and reverbs, the default rig
// turned to its longest reverb (20 s, full mix), its longest echoes (feedback near its top, dark
// repeats) and its sharpest filters (every band of the ten-band EQ and both PEAK EQ bands at their
// highest Q and gain), and the dual rig (chain B's own tails).
#include "bench/BlockBenchSupport.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRigLookup.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

struct Case
{
    const char* name;
    const char* factoryRig; // nullptr: the default rig
    std::vector<std::pair<const char*, float>> values;
};

std::vector<std::pair<const char*, float>> sharpFilters()
{
    std::vector<std::pair<const char*, float>> v { { "teqOn", 1.0f } };
    static const char* const ids[] = { "teqG1", "teqQ1", "teqG2", "teqQ2", "teqG3",  "teqQ3", "teqG4",
                                       "teqQ4", "teqG5", "teqQ5", "teqG6", "teqQ6",  "teqG7", "teqQ7",
                                       "teqG8", "teqQ8", "teqG9", "teqQ9", "teqG10", "teqQ10" };
    for (int i = 0; i < 20; i += 2)
    {
        v.emplace_back(ids[i], 15.0f);
        v.emplace_back(ids[i + 1], 12.0f);
    }
    v.emplace_back("pkOn", 1.0f);
    v.emplace_back("pk1Q", 8.0f);
    v.emplace_back("pk1Gain", 12.0f);
    v.emplace_back("pk2Q", 8.0f);
    v.emplace_back("pk2Gain", 12.0f);
    return v;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "default", nullptr, {} },
        { "AMBIENT CLEAN", "AMBIENT CLEAN", {} },
        { "SHIMMER CLEAN", "SHIMMER CLEAN", {} },
        { "AMBIENT CHUG", "AMBIENT CHUG", {} },
        { "longest_reverb",
          nullptr,
          { { "slOn", 1.0f }, { "slDecay", 20.0f }, { "slMix", 1.0f }, { "slSize", 1.0f } } },
        { "longest_echoes",
          nullptr,
          { { "tlOn", 1.0f }, { "tlFb", 0.95f }, { "tlMix", 1.0f }, { "tlHiCut", 1000.0f }, { "tlTime", 2000.0f } } },
        { "sharpest_filters", nullptr, sharpFilters() },
        { "dual_rig", nullptr, { { "dualOn", 1.0f } } },
    };
    return all;
}

std::unique_ptr<virn::VirnProcessor> preparedRig(const Case& c)
{
    auto p = std::make_unique<virn::VirnProcessor>(false);
    if (c.factoryRig != nullptr)
        p->rigs().loadFactoryRig(virn::findFactoryRigIndex(c.factoryRig));
    for (const auto& [id, value] : c.values)
        if (auto* parameter = p->parameters.getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    p->setPlayConfigDetails(2, 2, kRate, kBlock);
    p->prepareToPlay(kRate, kBlock);
    return p;
}

void tailDecay(benchmark::State& state, const Case& c)
{
    // The host's mode: no flush to zero, denormals read as they are.
    const unsigned int hostMode = _mm_getcsr();
    _mm_setcsr(hostMode & ~0x8040u);

    auto p = preparedRig(c);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const double step = 2.0 * 3.14159265358979 * 110.0 / kRate;
    // level(t) gives the input at seconds t of the sound; a block's cost in seconds is returned.
    const auto play = [&](auto level, double t0) {
        for (int i = 0; i < kBlock; ++i, phase += step)
        {
            const float x = level(t0 + i / kRate) * float(std::sin(phase));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        const double start = virn::bench::threadCpuSeconds();
        p->processBlock(buffer, midi);
        const double spent = virn::bench::threadCpuSeconds() - start;
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[kBlock - 1]);
        return spent;
    };
    const auto sustained = [](double) { return 0.3f; };
    const auto pluckThenSilence = [](double t) { return t < 2.0 ? 0.5f * float(std::exp(-2.0 * t)) : 0.0f; };
    const double blockSeconds = kBlock / kRate;
    const int blocksPerSecond = int(kRate / kBlock);

    double steady = 0.0, worst = 0.0;
    double stretch[4] {};
    const double bounds[5] { 0.0, 2.0, 10.0, 30.0, 60.0 };
    for (auto _ : state)
    {
        for (int b = 0; b < 2 * blocksPerSecond; ++b)
            play(sustained, 0.0);
        double spent = 0.0;
        for (int b = 0; b < 10 * blocksPerSecond; ++b)
            spent += play(sustained, 0.0);
        steady = spent / (10.0 * blocksPerSecond * blockSeconds);

        // The note, then the decay after its end, measured in quarter seconds.
        for (int b = 0; b < 2 * blocksPerSecond; ++b)
            play(pluckThenSilence, b * blockSeconds);
        std::fill(std::begin(stretch), std::end(stretch), 0.0);
        double quarter = 0.0;
        const int quarterBlocks = blocksPerSecond / 4;
        for (int b = 0; b < 60 * blocksPerSecond; ++b)
        {
            const double t = b * blockSeconds;
            const double cost = play(pluckThenSilence, 2.0 + t);
            quarter += cost;
            if ((b + 1) % quarterBlocks == 0)
            {
                worst = std::max(worst, quarter / (quarterBlocks * blockSeconds));
                quarter = 0.0;
            }
            for (int s = 0; s < 4; ++s)
                if (t >= bounds[s] && t < bounds[s + 1])
                    stretch[s] += cost;
        }
    }
    _mm_setcsr(hostMode);

    state.counters["steady"] = steady;
    const char* names[4] { "decay_0_2", "decay_2_10", "decay_10_30", "decay_30_60" };
    for (int s = 0; s < 4; ++s)
        state.counters[names[s]] = stretch[s] / (bounds[s + 1] - bounds[s]);
    if (steady > 0.0)
        state.counters["worst_vs_steady"] = worst / steady;
}

void registerCases()
{
    for (const auto& c : cases())
        benchmark::RegisterBenchmark((std::string("tail/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { tailDecay(state, c); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
}
} // namespace

int main(int argc, char** argv)
{
    registerCases();
    return virn::bench::runBenchmarksOnScratchHome(argc, argv, "virn-tail-decay-bench");
}
