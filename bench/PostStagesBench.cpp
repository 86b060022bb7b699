// Cost of the global post stages at 48 kHz, block 128, stereo, with rt_load
// (bench/RealTimeLoad.h): the three EQs with every band in use and the ZADA ZAZ delay in
// ping-pong and the BINARY doubler, each alone and all together. The whole dual rig is bench_ProcessorBlockBench's
// dual case.
#include "bench/BlockBenchSupport.h"
#include "bench/RealTimeLoad.h"
#include "chain/ChainRenderer.h"
#include "stages/delay/DelayStage.h"
#include "stages/eq/GraphicEq.h"
#include "stages/eq/PeakEq.h"
#include "stages/eq/TenEq.h"
#include "stages/post/Doubler.h"
#include "tests/support/ChainTestParams.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

void setEverythingOn(virn::test::ChainTestParams& params)
{
    for (int k = 1; k <= 9; ++k)
        params.set("eq" + std::to_string(k), k % 2 ? 4.0f : -3.0f);
    params.set("eqHpf", 80.0f);
    params.set("eqLpf", 9000.0f);
    params.set("pk1Gain", 5.0f);
    params.set("pk2Gain", -4.0f);
    params.set("teqMode", 1.0f);
    for (int k = 1; k <= 10; ++k)
        params.set("teqG" + std::to_string(k), k % 2 ? 3.0f : -2.0f);
    params.set("teqDyn3", 1.0f);
    params.set("teqHpfOn", 1.0f);
    params.set("teqLpfOn", 1.0f);
    params.set("tlPingPong", 1.0f);
    params.set("tlMod", 0.5f);
}

void postStages(benchmark::State& state)
{
    const int which = int(state.range(0)); // 0 graphic, 1 peak, 2 ten, 3 delay, 4 doubler, 5 all
    virn::test::ChainTestParams params;
    setEverythingOn(params);
    const auto r = params.resolver();
    virn::GraphicEq graphic(r);
    virn::PeakEq peak(r);
    virn::TenEq ten(r);
    virn::DelayStage delay(r, nullptr);
    virn::Doubler doubler(r);
    virn::ChainStage* stages[] = { &graphic, &peak, &ten, &delay, &doubler };
    for (auto* s : stages)
        s->prepare(rate, block);
    delay.clear();
    doubler.clear();

    virn::ChainRenderer renderer;
    renderer.prepare(rate, block);
    juce::AudioBuffer<float> host(2, block);
    double phase = 0.0;
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i, phase += 0.0144)
        {
            const float x = 0.3f * float(std::sin(phase));
            host.setSample(0, i, x);
            host.setSample(1, i, -x);
        }
        virn::ChainBlock b { renderer, host };
        b.numSamples = block;
        b.numWork = 2;
        b.work[0] = host.getWritePointer(0);
        b.work[1] = host.getWritePointer(1);
        for (int s = 0; s < 5; ++s)
            if (which == 5 || which == s)
                stages[s]->process(b);
        benchmark::DoNotOptimize(host.getReadPointer(0)[block - 1]);
    }
    load.report(state, block, rate);
}

} // namespace

BENCHMARK(postStages)->DenseRange(0, 5)->ArgName("stage");
int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
