// The DARUV EDO engine at 48 kHz in blocks of 64: one block per shimmer style (rt_load is its
// share of one core), a held freeze per style and at higher rates, a hand-over (the state copies into and back from the
// replacement engine, and the guard's clear), and the memory one engine holds at 48 and 96 kHz.

#include "BlockBenchSupport.h"

#include "dsp/reverb/ReverbEngine.h"

#include <malloc.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

float signal(long i) { return 0.3f * float(std::sin(0.031 * double(i)) + 0.4 * std::sin(0.0077 * double(i))); }

void style(benchmark::State& state)
{
    auto engine = std::make_unique<virn::dsp::ReverbEngine>();
    engine->prepare(rate, block);
    virn::dsp::ReverbSettings s;
    s.shimmerOn = true;
    s.shimmerStyle = static_cast<int>(state.range(0));
    s.mix = 0.5f;
    std::vector<float> l(block), r(block);
    long n = 0;
    const auto fill = [&] {
        for (int i = 0; i < block; ++i, ++n)
            l[size_t(i)] = r[size_t(i)] = signal(n);
    };
    float* ch[] = { l.data(), r.data() };
    for (int warm = 0; warm < 2000; ++warm) // past the shimmer fade-in
    {
        fill();
        engine->processBlock(ch, 2, block, s);
    }
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        fill();
        engine->processBlock(ch, 2, block, s);
        benchmark::DoNotOptimize(l[0]);
    }
    load.report(state, block, rate);
}

// A held freeze: the pad sounding (a frame resynthesised every quarter frame) beside the core
// and the style's sections, at the host rate given (the pad's frame grows with the rate).
void frozen(benchmark::State& state)
{
    const double r = static_cast<double>(state.range(1));
    auto engine = std::make_unique<virn::dsp::ReverbEngine>();
    engine->prepare(r, block);
    virn::dsp::ReverbSettings s;
    s.shimmerOn = state.range(0) >= 0;
    s.shimmerStyle = static_cast<int>(state.range(0));
    s.mix = 0.5f;
    std::vector<float> l(block), r2(block);
    float* ch[] = { l.data(), r2.data() };
    long n = 0;
    const auto fill = [&](bool sound) {
        for (int i = 0; i < block; ++i, ++n)
            l[size_t(i)] = r2[size_t(i)] = sound ? signal(n) : 0.0f;
    };
    for (int warm = 0; warm < int(r / block); ++warm) // a second of playing, then freeze
    {
        fill(true);
        engine->processBlock(ch, 2, block, s);
    }
    s.freeze = true;
    for (int warm = 0; warm < int(0.5 * r / block); ++warm) // past the capture
    {
        fill(false);
        engine->processBlock(ch, 2, block, s);
    }
    if (!engine->freezePadSounding())
        state.SkipWithError("the freeze pad is not sounding");
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        fill(false);
        engine->processBlock(ch, 2, block, s);
        benchmark::DoNotOptimize(l[0]);
    }
    load.report(state, block, r);
}

// A hand-over starts and completes within the block: one state copy each way at the style's
// sections. Measured as the copy pair, with the audio of one block as the real-time base.
void handOverCopies(benchmark::State& state)
{
    auto a = std::make_unique<virn::dsp::ReverbEngine>();
    auto b = std::make_unique<virn::dsp::ReverbEngine>();
    a->prepare(rate, block);
    b->prepare(rate, block);
    virn::dsp::ReverbSettings s;
    s.shimmerOn = true;
    s.shimmerStyle = static_cast<int>(state.range(0));
    std::vector<float> l(block), r(block);
    float* ch[] = { l.data(), r.data() };
    for (int warm = 0; warm < 500; ++warm)
    {
        for (int i = 0; i < block; ++i)
            l[size_t(i)] = r[size_t(i)] = signal(warm * block + i);
        a->processBlock(ch, 2, block, s);
    }
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        b->copyStateFrom(*a);
        a->copyStateFrom(*b);
        benchmark::ClobberMemory();
    }
    load.report(state, block, rate);
}

// The guard's and the sleep's clear (reset) of an engine that has run the style.
void guardClear(benchmark::State& state)
{
    auto a = std::make_unique<virn::dsp::ReverbEngine>();
    a->prepare(rate, block);
    virn::dsp::ReverbSettings s;
    s.shimmerOn = true;
    s.shimmerStyle = static_cast<int>(state.range(0));
    std::vector<float> l(block, 0.1f), r(block, 0.1f);
    float* ch[] = { l.data(), r.data() };
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        state.PauseTiming();
        a->processBlock(ch, 2, block, s);
        state.ResumeTiming();
        a->reset();
        benchmark::ClobberMemory();
    }
    load.report(state, block, rate);
}

// Heap held by one prepared engine, its replacement engine included (the allocator's count of
// bytes in use before and after), and the part of it the engine's own rings and tables take.
void memory(benchmark::State& state)
{
    const double r = static_cast<double>(state.range(0));
    std::unique_ptr<virn::dsp::ReverbEngine> engine;
    double heldBytes = 0.0;
    for (auto _ : state)
    {
        const auto before = mallinfo2().uordblks;
        engine = std::make_unique<virn::dsp::ReverbEngine>();
        engine->prepare(r, 512);
        heldBytes = static_cast<double>(mallinfo2().uordblks - before);
        benchmark::DoNotOptimize(engine.get());
    }
    state.counters["with_replacement_MB"] = heldBytes / 1.0e6;
    state.counters["core_and_freeze_MB"] = static_cast<double>(engine->memoryBytes()) / 1.0e6;
}
} // namespace

BENCHMARK(style)->DenseRange(0, 9)->Arg(-1);
BENCHMARK(frozen)
    ->ArgsProduct({ { -1, 0, 6, 9 }, { 48000 } })
    ->Args({ -1, 96000 })
    ->Args({ -1, 192000 })
    ->ArgNames({ "style", "rate" });
BENCHMARK(handOverCopies)->Arg(10)->Arg(9)->Arg(6)->Arg(4)->Arg(7);
BENCHMARK(guardClear)->Arg(10)->Arg(9)->Arg(6);
BENCHMARK(memory)->Arg(48000)->Arg(96000)->Iterations(1);

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
