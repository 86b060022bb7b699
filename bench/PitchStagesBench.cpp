// Cost of the transpose and of VOICELAB at 48 kHz, block 128, with rt_load
// (bench/RealTimeLoad.h): the shifter at -12 (formant path in) and +7 (plain grains) on a
// plucked-string phrase, and VOICELAB with its four voices on, alone.
#include "bench/BlockBenchSupport.h"
#include "bench/RealTimeLoad.h"
#include "stages/pitch/TransposeShifter.h"
#include "stages/pitch/VoiceLab.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Builds a repeatable input, then times one pitch stage per benchmark on it. Each benchmark
// prepares its stage, renders the phrase and only then starts the load clock, so setup stays out
// of rt_load. The loop copies the next 128 samples into work buffers, has the stage process them
// in place and moves a running position on.
constexpr double rate = 48000.0;
constexpr int block = 128;

// Four seconds of decaying plucked notes, replayed in a loop.
std::vector<float> phrase()
{
    std::vector<float> x(size_t(4.0 * rate), 0.0f);
    const double notes[] = { 82.4, 110.0, 146.8, 196.0 };
    for (int n = 0; n < 4; ++n)
        for (size_t i = size_t(n * rate); i < size_t((n + 1) * rate); ++i)
        {
            // Time restarts at zero with each one-second note, so the envelope falls from 1 to
            // about 0.05 (exp(-3)) before the next note.
            const double t = double(i) / rate - n;
            for (int h = 1; h <= 6; ++h)
                x[i] += float(0.3 / h * std::exp(-3.0 * t) * std::sin(2.0 * M_PI * notes[n] * h * t));
        }
    return x;
}

void transpose(benchmark::State& state)
{
    const float semitones = float(state.range(0));
    auto shifter = std::make_unique<virn::TransposeShifter>();
    shifter->prepare(rate);
    const auto input = phrase();
    std::vector<float> work(block);
    size_t at = 0;
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        // Refilled every pass because processing overwrites the buffer; 192000 samples are exactly
        // 1500 blocks, so the wrap falls between blocks.
        for (int i = 0; i < block; ++i)
            work[size_t(i)] = input[(at + size_t(i)) % input.size()];
        at += block;
        shifter->process(work.data(), block, semitones);
        benchmark::DoNotOptimize(work[block - 1]);
    }
    load.report(state, block, rate);
}

void voiceLab(benchmark::State& state)
{
    auto lab = std::make_unique<virn::VoiceLab>();
    lab->prepare(rate);
    const virn::VoiceLab::VoiceSettings voices[4] = {
        { true, 2, 0.8f, -0.45f }, { true, 4, 0.75f, 0.45f }, { true, 7, 0.6f, 0.0f }, { true, -7, 0.6f, 0.0f }
    };
    const auto input = phrase();
    std::vector<float> left(block), right(block);
    size_t at = 0;
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
            left[size_t(i)] = right[size_t(i)] = input[(at + size_t(i)) % input.size()];
        // The detector gets a plain pointer that cannot wrap, so its offset stays below 191872,
        // leaving 128 readable samples; it restarts after 1499 blocks, the audio after 1500.
        const float* detector = input.data() + (at % (input.size() - block));
        at += block;
        float* channels[] = { left.data(), right.data() };
        lab->process(channels, 2, block, detector, 4, 1, voices, 0.4f);
        benchmark::DoNotOptimize(left[block - 1]);
    }
    load.report(state, block, rate);
}

} // namespace

BENCHMARK(transpose)->Arg(-12)->Arg(7)->ArgName("semitones");
BENCHMARK(voiceLab);
int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
