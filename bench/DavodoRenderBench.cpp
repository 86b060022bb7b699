// The DAVODO synth's whole render at 48 kHz in blocks of 128, on a held chord of plucked notes
// so all four voices sound, per patch (the heaviest is the one to watch), and the guitar note
// tracker alone with the quick pitch reading on, and the stage's chorus and loudness matcher on
// the synth pair, as processing time over audio time.

#include "BlockBenchSupport.h"
#include "dsp/modulation/EnsembleChorus.h"
#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/DavodoPatches.h"
#include "dsp/synth/LevelMatcher.h"
#include "storage/EmbeddedAssets.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace virn::dsp;

constexpr double rate = 48000.0;
constexpr int block = 128;

// Two seconds of an A minor chord (A2 E3 A3 C4), each string a decaying 1/h harmonic tone,
// looped by the benchmark: the tracker keeps finding notes and the voices keep playing.
std::vector<float> chord()
{
    std::vector<float> x(size_t(2.0 * rate));
    for (const double midi : { 45.0, 52.0, 57.0, 60.0 })
    {
        const double f = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
        for (int h = 1; h * f < 5000.0; ++h)
            for (size_t i = 0; i < x.size(); ++i)
            {
                const double t = double(i) / rate;
                x[i] += float(0.1 / h * std::exp(-t * (0.7 + 0.3 * h)) * std::sin(2.0 * 3.14159265358979 * h * f * t));
            }
    }
    return x;
}

void DavodoRender(benchmark::State& state)
{
    const int patch = int(state.range(0));
    auto engine = std::make_unique<DavodoEngine>();
    size_t size = 0;
    const void* bank = virn::findEmbeddedResource("davodo_violin_bin", size); // sets size first
    engine->setViolinBankImage(bank, size);
    engine->prepare(rate);
    engine->loadPatch(patch);
    engine->glideOn = engine->tuneFollowOn = engine->pitchFollow = true;
    const auto in = chord();
    std::vector<float> l(block), r(block);
    state.SetLabel(davodoPatches()[(size_t)patch].name);
    size_t pos = 0;
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        engine->process(in.data() + pos, l.data(), r.data(), block);
        pos = pos + 2 * block <= in.size() ? pos + block : 0;
        benchmark::DoNotOptimize(l.data());
    }
    load.report(state, block, rate);
}
BENCHMARK(DavodoRender)->DenseRange(0, 13)->Unit(benchmark::kMicrosecond);

void NoteTrackerAlone(benchmark::State& state)
{
    auto tracker = std::make_unique<GuitarNoteTracker>();
    tracker->prepare(rate);
    const auto in = chord();
    size_t pos = 0;
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
            tracker->step(in[pos + (size_t)i], true);
        pos = pos + 2 * block <= in.size() ? pos + block : 0;
        benchmark::DoNotOptimize(tracker->leadNote);
    }
    load.report(state, block, rate);
}
BENCHMARK(NoteTrackerAlone)->Unit(benchmark::kMicrosecond);

void DavodoChorusAndMatcher(benchmark::State& state)
{
    EnsembleChorus chorus;
    chorus.prepare(rate);
    LevelMatcher matcher(-7.24f);
    matcher.prepare(rate);
    const auto in = chord();
    std::vector<float> l(block), r(block);
    size_t pos = 0;
    const virn::bench::RealTimeLoad load;
    for (auto _ : state)
    {
        std::copy(in.begin() + long(pos), in.begin() + long(pos) + block, l.begin());
        std::copy(l.begin(), l.end(), r.begin());
        float* channels[2] = { l.data(), r.data() };
        chorus.process(channels, 2, block, 0.25f, 0.45f, 0.35f);
        const float* reference[1] = { in.data() + pos };
        matcher.process(reference, 1, l.data(), r.data(), block, 0, rate, 0.0f);
        pos = pos + 2 * block <= in.size() ? pos + block : 0;
        benchmark::DoNotOptimize(l.data());
    }
    load.report(state, block, rate);
}
BENCHMARK(DavodoChorusAndMatcher)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
