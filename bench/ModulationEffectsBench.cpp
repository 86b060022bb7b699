// Cost of each modulation and pitch effect at 48 kHz, block 128, with rt_load
// (bench/RealTimeLoad.h), the share of one core: the effects alone on a 110 Hz guitar-level
// sine (stereo where the effect is stereo), then the FX loop with its four pedals and the four
// post slots as the chain runs them.
#include "bench/BlockBenchSupport.h"
#include "bench/RealTimeLoad.h"
#include "stages/mod/BitCrusher.h"
#include "stages/mod/Chorus.h"
#include "stages/mod/Flanger.h"
#include "stages/mod/OctaveEngine.h"
#include "stages/mod/Phaser.h"
#include "stages/mod/PitchShifter.h"
#include "stages/mod/RotorEngine.h"
#include "stages/mod/Tremolo.h"
#include "stages/mod/Vibe.h"
#include "tests/stages/mod/ModRig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
// A block lasts 128 / 48000 s, about 2.67 ms; playBlocks passes both constants to the load report,
// and each effect is prepared at the same rate.
constexpr int block = 128;

// Fills two channels with the next block of the sine, runs `effect` on them, reports rt_load.
template <typename Effect> void playBlocks(benchmark::State& state, Effect&& effect)
{
    // Both channels start each block with the same samples, and the effect works in place on them
    // through ch.
    std::vector<float> l(block), r(block);
    float* ch[] = { l.data(), r.data() };
    // The phase is kept outside fill, so the sine runs on without a jump from block to block and
    // from the warm-up into the timed loop. A period is about 436 samples, or 3.4 blocks.
    double phase = 0.0;
    const double step = 2.0 * 3.14159265358979 * 110.0 / rate;
    const auto fill = [&] {
        for (int i = 0; i < block; ++i, phase += step)
            l[size_t(i)] = r[size_t(i)] = 0.3f * float(std::sin(phase));
    };
    // 400 blocks of 128 are 51200 samples, about 1.07 s of sound.
    for (int warm = 0; warm < 400; ++warm) // grains, detectors and glides settle first
    {
        fill();
        effect(ch);
    }
    // Built only after the warm-up, so that the settling blocks stay out of the load.
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        // Refilling is needed because the effect has overwritten the buffers: without it each
        // block would process the last one's output. The fill is inside the timed loop, so its 128
        // sine calls count towards every result.
        fill();
        effect(ch);
        benchmark::DoNotOptimize(l[block - 1]);
    }
    load.report(state, block, rate);
}

void rotor(benchmark::State& state)
{
    virn::dsp::RotorEngine e;
    e.prepare(rate);
    playBlocks(state, [&](float** ch) { e.process(ch[0], ch[1], block, true, 0.5f, 0.5f); });
}

void bitCrusher(benchmark::State& state)
{
    virn::dsp::BitCrusher e;
    e.prepare(rate);
    playBlocks(state, [&](float** ch) { e.process(ch, 2, block, 0.55f, 0.45f, true, 1.0f); });
}

void tremolo(benchmark::State& state)
{
    virn::dsp::Tremolo e;
    e.prepare(rate);
    const int mode = int(state.range(0));
    playBlocks(state, [&](float** ch) { e.process(ch, 2, block, mode, 4.0f, 0.5f, 0.2f, true, -1.0); });
}

void flanger(benchmark::State& state)
{
    virn::dsp::Flanger e;
    e.prepare(rate);
    virn::dsp::Flanger::Settings s;
    s.mode = int(state.range(0));
    playBlocks(state, [&](float** ch) { e.process(ch, 2, block, s); });
}

void phaser(benchmark::State& state)
{
    virn::dsp::Phaser e;
    e.prepare(rate);
    // Set before playBlocks, so the warm-up runs with this target already in place.
    e.scoopTarget = float(state.range(0));
    // Only the left buffer is processed here; the right one is filled but left alone.
    playBlocks(state, [&](float** ch) { e.process(ch[0], block, 0.35f, true); });
}

void chorus(benchmark::State& state)
{
    virn::dsp::Chorus e;
    e.prepare(rate, block);
    const int voice = int(state.range(0));
    // The voice goes in twice, as a field and as an argument to process; keep the two equal.
    e.voice = voice;
    playBlocks(state, [&](float** ch) { e.process(voice, ch, 2, block, 0.35f, 0.45f, 0.35f); });
}

void vibe(benchmark::State& state)
{
    virn::dsp::Vibe e;
    e.prepare(rate);
    e.deepTarget = float(state.range(0));
    virn::dsp::Vibe::Settings s;
    playBlocks(state, [&](float** ch) { e.process(ch[0], block, s); });
}

void octave(benchmark::State& state)
{
    auto e = std::make_unique<virn::dsp::OctaveEngine>();
    e->prepare(rate);
    // Argument 0 gives oc2Mode with growl and drive at 0, 1 turns oc2Mode off with both still at
    // 0, and 2 leaves it off with both at 0.5.
    e->oc2Mode = state.range(0) == 0;
    e->subGrowl = e->subDrive = state.range(0) == 2 ? 0.5f : 0.0f;
    playBlocks(state, [&](float** ch) { e->runBlock(ch[0], block, 0.8f, 0.3f, 0.8f); });
}

void redshift(benchmark::State& state)
{
    auto e = std::make_unique<virn::dsp::PitchShifter>();
    e->prepare(rate);
    const int interval = int(state.range(0));
    playBlocks(state, [&](float** ch) { e->process(ch[0], block, interval, 1.0f, false); });
}

void fxLoopStage(benchmark::State& state)
{
    virn::test::ModRig rig;
    for (const char* id : { "fxLoop", "quOn", "ecOn", "orOn", "cpOn" })
        rig.params.set(id, 1.0f);
    playBlocks(state, [&](float** ch) {
        // The block is built afresh for each call and only points at the playBlocks buffers, so
        // the stage's output lands there.
        virn::ChainBlock b { rig.renderer, rig.host };
        b.numSamples = block;
        b.mono = ch[0];
        b.second = ch[1];
        b.stereo = true;
        rig.mods->fxLoop.process(b);
    });
}

void postSlotsStage(benchmark::State& state)
{
    virn::test::ModRig rig;
    for (const char* id : { "mgOn", "miOn", "sgOn", "sdOn" })
        rig.params.set(id, 1.0f);
    playBlocks(state, [&](float** ch) {
        virn::ChainBlock b { rig.renderer, rig.host };
        b.numSamples = block;
        // This stage takes its channels through work and numWork, where the FX loop takes mono and
        // second with the stereo flag.
        b.work[0] = ch[0];
        b.work[1] = ch[1];
        b.numWork = 2;
        rig.mods->postSlots.process(b);
    });
}

} // namespace

BENCHMARK(rotor);
BENCHMARK(bitCrusher);
// DenseRange includes both ends, so this registers modes 0, 1 and 2 as separate runs.
BENCHMARK(tremolo)->DenseRange(0, 2)->ArgName("mode");
BENCHMARK(flanger)->DenseRange(0, 2)->ArgName("mode");
BENCHMARK(phaser)->DenseRange(0, 1)->ArgName("scoop");
BENCHMARK(chorus)->DenseRange(0, 2)->ArgName("voice");
BENCHMARK(vibe)->DenseRange(0, 1)->ArgName("deep");
BENCHMARK(octave)->DenseRange(0, 2)->ArgName("flipflop0_granular1_colour2");
BENCHMARK(redshift)->Arg(0)->Arg(2)->Arg(3)->ArgName("interval");
BENCHMARK(fxLoopStage);
BENCHMARK(postSlotsStage);
int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
