// Cost of the pedal board alone at 48 kHz, block 128, with rt_load (bench/RealTimeLoad.h):
// every built-in pedal of the board on (HORIZON with SUSTAIN, NEUTRON classic, PULSAR, PLASMA),
// and the same with the four capture pedals playing the bench capture as well. The toggle
// cases play one capture pedal alone, switched off and on again each half second (toggle 1:
// the capture left behind is fed silence until it rests, within that half second) or left on
// (toggle 0), over the second of blocks an iteration plays.
#include <benchmark/benchmark.h>

#include "BlockBenchSupport.h"
#include "RealTimeLoad.h"
#include "tests/support/ChainTestParams.h"

#include "chain/ChainRenderer.h"
#include "stages/pedals/PedalBoard.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

void board(benchmark::State& state, std::initializer_list<const char*> pedals, bool withCaptures, int toggleEvery = 0)
{
    virn::test::ChainTestParams params;
    virn::ChainRenderer renderer(false);
    virn::NamSlot slots[4];
    renderer.bindParameters(params.resolver());
    virn::PedalBoard board(renderer, slots, params.resolver());
    for (auto& s : slots)
        s.prepare(rate, block);
    for (const char* id : pedals)
        params.set(id, 1.0f);
    params.set("hzSquash", 0.5f);
    if (withCaptures)
    {
        const auto file = virn::bench::benchCaptureFile();
        if (!file.existsAsFile())
        {
            state.SkipWithError(("capture not found: " + file.getFullPathName()).toRawUTF8());
            return;
        }
        for (int k = 0; k < (toggleEvery > 0 ? 1 : 4); ++k)
        {
            juce::String error;
            slots[k].loadCapture(error, file);
            if (error.isNotEmpty())
            {
                state.SkipWithError(error.toRawUTF8());
                return;
            }
            params.set("pcap" + std::to_string(k + 1) + "On", 1.0f);
        }
    }
    renderer.prepare(rate, block);
    board.prepare(rate, block);

    juce::AudioBuffer<float> host(2, block);
    std::vector<float> x(block);
    double phase = 0.0;
    const double step = 2.0 * 3.14159265358979 * 110.0 / rate;
    auto run = [&] {
        for (int i = 0; i < block; ++i, phase += step)
            x[(size_t)i] = 0.3f * float(std::sin(phase));
        virn::ChainBlock b { renderer, host };
        b.numSamples = block;
        b.mono = x.data();
        b.swapAllowed = true;
        board.process(b);
    };
    for (int warm = 0; warm < int(0.2 * rate / block); ++warm) // hand-overs and fade-ins
        run();
    const virn::bench::RealTimeLoad load;
    if (toggleEvery > 0)
    {
        const int half = int(0.5 * rate / block);
        for (auto _ : state)
            for (int side = 0; side < 2; ++side)
            {
                if (toggleEvery == 1)
                    params.set("pcap1On", side == 0 ? 0.0f : 1.0f);
                for (int b = 0; b < half; ++b)
                    run();
                benchmark::DoNotOptimize(x[block - 1]);
            }
        load.report(state, 2.0 * half * block, rate);
        return;
    }
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(x[block - 1]);
    }
    load.report(state, block, rate);
}

// PLASMA and SINGULARITY share the fuzz position (PLASMA plays when both are on).
constexpr std::initializer_list<const char*> everyBuiltIn { "hzOn", "ncOn", "ncClassic", "puOn", "fzOn", "ptOn" };
void builtInPedals(benchmark::State& state) { board(state, everyBuiltIn, false); }
// The same board with SINGULARITY at the fuzz position in place of PLASMA.
void builtInPedalsSingularity(benchmark::State& state)
{
    board(state, { "hzOn", "ncOn", "ncClassic", "puOn", "syOn", "ptOn" }, false);
}
void withCapturePedals(benchmark::State& state) { board(state, everyBuiltIn, true); }
void capturePedalToggled(benchmark::State& state) { board(state, {}, true, int(state.range(0)) != 0 ? 1 : 2); }
// Each built-in pedal alone, to see where the board's time goes.
void horizonAlone(benchmark::State& state) { board(state, { "hzOn" }, false); }
void neutronAlone(benchmark::State& state) { board(state, { "ncOn" }, false); }
void pulsarAlone(benchmark::State& state) { board(state, { "puOn" }, false); }
void plasmaAlone(benchmark::State& state) { board(state, { "fzOn" }, false); }
void singularityAlone(benchmark::State& state) { board(state, { "syOn" }, false); }
void palmTightAlone(benchmark::State& state) { board(state, { "ptOn" }, false); }

} // namespace

BENCHMARK(builtInPedals)->Unit(benchmark::kMicrosecond);
BENCHMARK(builtInPedalsSingularity)->Unit(benchmark::kMicrosecond);
BENCHMARK(withCapturePedals)->Unit(benchmark::kMicrosecond);
BENCHMARK(capturePedalToggled)->Arg(0)->Arg(1)->ArgName("toggle")->Unit(benchmark::kMillisecond);
BENCHMARK(horizonAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(neutronAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(pulsarAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(plasmaAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(singularityAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(palmTightAlone)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
