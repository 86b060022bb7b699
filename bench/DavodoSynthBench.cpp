// Costs of the DAVODO synth's building blocks: the one-time wavetable build, and per voice at a
// 96 kHz host rate (voices run at 192 kHz) the oscillators and the ladder filters, as processing
// time over audio time.

#include "BlockBenchSupport.h"
#include "dsp/synth/DavodoWavetables.h"
#include "dsp/synth/LadderFilter.h"
#include "dsp/synth/OscUnit.h"

#include <vector>

namespace
{
using namespace virn::dsp;

constexpr double hostRate = 96000.0;
constexpr double voiceRate = 2.0 * hostRate;
constexpr int block = 256; // host samples per iteration

// The whole set as the first engine preparation builds it (the shared copy is built only once per
// process, so the benchmark builds into its own buffer).
void WavetableBuild(benchmark::State& state)
{
    std::vector<float> set(DavodoWavetables::floatCount);
    for (auto _ : state)
    {
        for (int t = 0; t < DavodoWavetables::tableCount; ++t)
            for (int m = 0; m < DavodoWavetables::levelCount; ++m)
                DavodoWavetables::buildLevel(
                    t, m, set.data() + size_t(t * DavodoWavetables::levelCount + m) * DavodoWavetables::stride);
        benchmark::DoNotOptimize(set.data());
    }
}
BENCHMARK(WavetableBuild)->Unit(benchmark::kMillisecond);

// One voice's three oscillators, each of `unison` copies, in one waveform; the control tick
// (every 8 host samples) updates the pitches as the voice render will.
void VoiceOscillators(benchmark::State& state)
{
    const int waveform = int(state.range(0));
    const int unison = int(state.range(1));
    OscUnit units[3];
    for (int k = 0; k < 3; ++k)
    {
        units[k].prepare(voiceRate, 0x51ED270Bu + 977u * uint32_t(k));
        units[k].waveform = waveform;
        units[k].unisonCount = unison;
        units[k].tablePosition = 4.3f;
        units[k].vibratoDepth = 10.0f;
        units[k].applyUnisonSpread();
    }
    float sink = 0.0f;
    for (auto _ : state)
    {
        for (int n = 0; n < block; n += 8)
        {
            for (int k = 0; k < 3; ++k)
                units[k].updatePitch(220.0f * float(k + 1), 16, 1.0f, 1.0f);
            for (int s = 0; s < 16; ++s)
                for (auto& u : units)
                {
                    float l, r;
                    u.render(l, r);
                    sink += l + r;
                }
        }
    }
    benchmark::DoNotOptimize(sink);
    virn::bench::reportBlockCost(state, block, hostRate);
}
BENCHMARK(VoiceOscillators)->Args({ 0, 7 })->Args({ 1, 7 })->Args({ 2, 7 })->Args({ 2, 3 });

// One voice's four ladders (main and low band, both channels) at the voice rate, with the cutoff
// reset at every control tick.
void VoiceLadders(benchmark::State& state)
{
    LadderFilter ladders[4];
    for (auto& f : ladders)
    {
        f.start(voiceRate);
        f.set(1800.0f, 0.6f, 1.5f);
    }
    float x = 0.1f, sink = 0.0f;
    for (auto _ : state)
    {
        for (int n = 0; n < block; n += 8)
        {
            for (auto& f : ladders)
                f.set(1800.0f + float(n), 0.6f, 1.5f);
            for (int s = 0; s < 16; ++s)
            {
                x = x > 0.5f ? -0.5f : x + 0.01f;
                for (auto& f : ladders)
                    sink += f.process(x);
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    virn::bench::reportBlockCost(state, block, hostRate);
}
BENCHMARK(VoiceLadders);
} // namespace

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
