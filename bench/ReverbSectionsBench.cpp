// Each reverb section alone at 48 kHz in blocks of 128 samples; rt_load is its share of one core
// (processing time over audio time).

#include "BlockBenchSupport.h"

#include "dsp/reverb/AirShimmer.h"
#include "dsp/reverb/DownsampledStage.h"
#include "dsp/reverb/FftStage.h"
#include "dsp/reverb/ReverbFdn.h"
#include "dsp/reverb/ReverbTank.h"
#include "dsp/reverb/ReverbTunings.h"
#include "dsp/reverb/SectionDefaults.h"
#include "dsp/reverb/SectionEnsemble.h"
#include "dsp/reverb/SpectralFreeze.h"
#include "dsp/reverb/SpectralProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// The code leans on this size: the input length is a multiple of it, and spectralProcessor splits
// it into two halves of 64.
constexpr int block = 128;

// A sum of two sines that stays within 0.3 * 1.4 = 0.42 in magnitude, the same on every run.
std::vector<float> input()
{
    std::vector<float> x(block * 64);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * float(std::sin(0.031 * double(i)) + 0.4 * std::sin(0.0077 * double(i)));
    return x;
}

// Runs `processBlock(samples)` per block and reports the share of one core it takes.
template <typename Process> void runBlocks(benchmark::State& state, Process&& processBlock)
{
    // Built before the loop, so that synthesising the input is not part of the timed iterations.
    const auto x = input();
    size_t offset = 0;
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        processBlock(x.data() + offset);
        // The 8192 samples are 64 whole blocks, so the offset runs 0, 128, ... 8064 and then (8064
        // + 128) % 8192 = 0; a full block can be read from each offset.
        offset = (offset + block) % x.size();
    }
    // One iteration is reported as one block of audio, so the callback has to process exactly
    // `block` samples.
    load.report(state, block, rate);
}

void tank(benchmark::State& state)
{
    auto t = std::make_unique<virn::dsp::ReverbTank>();
    t->prepare(rate);
    t->configure(virn::dsp::SectionDefaults::shimmerTank());
    runBlocks(state, [&](const float* x) {
        float l = 0, r = 0;
        for (int i = 0; i < block; ++i)
            t->process(x[i], &l, &r);
        // Hands the result to the benchmark library so that the compiler cannot discard the loop
        // as unused work.
        benchmark::DoNotOptimize(l + r);
    });
}

void ensemble(benchmark::State& state)
{
    auto e = std::make_unique<virn::dsp::SectionEnsemble>();
    e->prepare(rate);
    e->configure(virn::dsp::SectionDefaults::shimmerEnsemble());
    float voices[16];
    runBlocks(state, [&](const float* x) {
        for (int i = 0; i < block; ++i)
            e->process(x[i], voices);
        benchmark::DoNotOptimize(voices[0]);
    });
}

void chordPad(benchmark::State& state)
{
    auto pad = std::make_unique<virn::dsp::DownsampledStage>();
    pad->prepare(rate);
    runBlocks(state, [&](const float* x) {
        float l = 0, r = 0;
        for (int i = 0; i < block; ++i)
            pad->process(x[i], &l, &r);
        benchmark::DoNotOptimize(l + r);
    });
}

// The section is given the bare pointer, so the record has to outlive the run; nullptr is the case
// registered as the default. The tuning is set before prepare(), so it is already in place when
// prepare() runs.
void fdn(benchmark::State& state, const virn::dsp::FdnTuning* record)
{
    auto section = std::make_unique<virn::dsp::ReverbFdn>();
    section->tuning = record;
    section->prepare(rate);
    runBlocks(state, [&](const float* x) {
        float l = 0, r = 0;
        for (int i = 0; i < block; ++i)
            section->process(x[i], l, r);
        benchmark::DoNotOptimize(l + r);
    });
}

void fdnDefault(benchmark::State& state) { fdn(state, nullptr); }
void fdnEther(benchmark::State& state) { fdn(state, &virn::dsp::ReverbTunings::ether()); }
void fdnOrch(benchmark::State& state) { fdn(state, &virn::dsp::ReverbTunings::orch()); }

void octaveStage(benchmark::State& state)
{
    auto stage = std::make_unique<virn::dsp::FftStage>();
    stage->prepare(rate);
    runBlocks(state, [&](const float* x) {
        // Summing the outputs makes each push() count towards the value that is kept.
        float y = 0;
        for (int i = 0; i < block; ++i)
            y += stage->push(x[i]);
        benchmark::DoNotOptimize(y);
    });
}

// The AIR section's own per-sample work belongs to the render path; its octave stage with the
// two-octave voice of the bowed record is what the section adds.
void airOctave(benchmark::State& state)
{
    auto air = std::make_unique<virn::dsp::AirShimmer>();
    air->prepare(rate);
    // Set after prepare(), so this gain is the one in force when the blocks start.
    air->octave.doubleOctaveGain = 0.5f;
    runBlocks(state, [&](const float* x) {
        float y = 0;
        for (int i = 0; i < block; ++i)
            y += air->octave.push(x[i]);
        benchmark::DoNotOptimize(y);
    });
}

void spectralProcessor(benchmark::State& state)
{
    auto p = std::make_unique<virn::dsp::SpectralProcessor>();
    // 0.12 s and 0.03 s in samples: 5760 and 1440 at 48 kHz.
    p->prepare(int(rate * 0.12), int(rate * 0.03));
    p->setPitchFactor(2.0f, 1.0f);
    p->reset();
    float out[64];
    runBlocks(state, [&](const float* x) {
        // process() is given no length, so the step and the size of `out` have to agree with the
        // 64 samples it handles per call; a block takes two calls, at b = 0 and b = 64, and the
        // second reuses `out`.
        for (int b = 0; b < block; b += 64)
        {
            const float* ins[1] = { x + b };
            float* outs[1] = { out };
            p->process(ins, outs);
        }
        benchmark::DoNotOptimize(out[0]);
    });
}

// Frames only (every 1024 samples), with a captured spectrum of noise-like content.
void spectralFreeze(benchmark::State& state)
{
    auto f = std::make_unique<virn::dsp::SpectralFreeze>();
    f->prepare(rate);
    for (auto& c : f->channels)
    {
        // The histories are filled before capture() with values between 0 and 2, never negative.
        for (auto& h : c.history)
            for (size_t k = 0; k < h.size(); ++k)
                h[k] = float(1.0 + std::sin(0.37 * double(k)));
        c.capture();
    }
    int count = 0;
    runBlocks(state, [&](const float*) {
        count += block;
        // With a hop of 1024, count reaches it on every eighth block, so seven calls only read the
        // ring and the eighth also renders a frame. Restarting from 0 keeps that spacing exact
        // only while the hop is a multiple of the block.
        if (count >= f->hop)
        {
            count = 0;
            f->renderFrame();
        }
        auto& c = f->channels[0];
        float y = 0;
        for (int i = 0; i < block; ++i)
        {
            y += c.freezeRing[size_t(c.readIndex)];
            // Clears the slot once it is read, before the index moves on, so that no played sample
            // is left there when readIndex comes round again.
            c.freezeRing[size_t(c.readIndex)] = 0.0f;
            c.readIndex = (c.readIndex + 1) % f->ringSize;
        }
        benchmark::DoNotOptimize(y);
    });
}
} // namespace

// Name() sets the name shown in the results, which is also what a benchmark filter matches,
// instead of the function's name.
BENCHMARK(tank)->Name("ReverbTank/shimmer");
BENCHMARK(ensemble)->Name("SectionEnsemble/6voices");
BENCHMARK(chordPad)->Name("DownsampledStage/chordPad");
BENCHMARK(fdnDefault)->Name("ReverbFdn/default");
BENCHMARK(fdnEther)->Name("ReverbFdn/ether");
BENCHMARK(fdnOrch)->Name("ReverbFdn/orch");
BENCHMARK(octaveStage)->Name("FftStage/octave");
BENCHMARK(airOctave)->Name("AirShimmer/octaveStage");
BENCHMARK(spectralProcessor)->Name("SpectralProcessor/octave");
BENCHMARK(spectralFreeze)->Name("SpectralFreeze/frames");

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
