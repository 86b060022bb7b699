// Cost of one 128-sample host block at 48 kHz through the whole processor for each amp choice
// without embedded captures (the built-in amps on their voicing model, at the default 2x
// oversampling and with it off), and for ROVAVURAD: its stand-in voice while no model is loaded,
// and its BLAST 1 channel played by the real test capture at every gain step, with the Gain
// knob still (one capture) and moving (two captures in the band-balanced blend); rt_load
// (bench/RealTimeLoad.h).
#include <benchmark/benchmark.h>

#include "BlockBenchSupport.h"

#include "processor/VirnProcessor.h"

#include <cmath>
#include <cstdlib>

namespace
{
void ampChoiceBlock(benchmark::State& state)
{
    constexpr int block = 128;
    constexpr double rate = 48000.0;
    const int model = int(state.range(0));
    const int oversample = int(state.range(1));
    virn::VirnProcessor processor(false);
    processor.parameters.getRawParameterValue("ampModel")->store(float(model));
    processor.parameters.getRawParameterValue("oversample")->store(float(oversample));
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    virn::bench::playProcessorBlocks(state, processor, block, rate, int(0.2 * rate / block));
    static const char* names[] { "DOVUDO", "DAZU", "ZOZEROZOVO", "CAPTURE (none loaded)", "VIRIVU BX" };
    state.SetLabel(juce::String(names[model]).toStdString() + (oversample > 0 ? " oversampled" : ""));
}
// The ROVAVURAD loader reads the developer's model folder: five copies of the bench capture.
struct RovavuradBenchModels
{
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("virn-bench-rovavurad-" + juce::String(juce::Time::currentTimeMillis()));
    bool ok = false;
    RovavuradBenchModels()
    {
        const auto capture = virn::bench::benchCaptureFile();
        if (!capture.existsAsFile() || !folder.createDirectory())
            return;
        ok = true;
        for (const char* level : { "010", "025", "050", "075", "100" })
            ok = ok && capture.copyFileTo(folder.getChildFile(juce::String("rovavurad_blast1_g") + level + ".nam"));
        setenv("VIRN_ROVAVURAD_MODELS", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~RovavuradBenchModels()
    {
        unsetenv("VIRN_ROVAVURAD_MODELS");
        folder.deleteRecursively();
    }
};

// 0 stand-in voice, 1 captures with the knob still, 2 captures with the knob moving.
void rovavuradBlock(benchmark::State& state)
{
    constexpr int block = 128;
    constexpr double rate = 48000.0;
    const int mode = int(state.range(0));
    RovavuradBenchModels models;
    virn::VirnProcessor processor(false);
    auto* gain = processor.parameters.getRawParameterValue("ampGain");
    processor.parameters.getRawParameterValue("anOn")->store(1.0f);
    processor.parameters.getRawParameterValue("anChannel")->store(2.0f);
    gain->store(3.75f);
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    if (mode > 0)
    {
        if (!models.ok)
        {
            state.SkipWithError("no bench capture (VIRN_BENCH_CAPTURE)");
            return;
        }
        processor.rovavurad().startRovavuradLoad();
        const auto until = juce::Time::getMillisecondCounter() + 60000;
        while (processor.rovavurad().getRovavuradStatus().isEmpty() && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep(10);
    }
    if (mode < 2)
        virn::bench::playProcessorBlocks(state, processor, block, rate, int(0.5 * rate / block));
    else
    {
        // A knob that moves every block never rests long enough for the blend to snap to one
        // capture.
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        int blocks = 0;
        const auto play = [&] {
            buffer.clear();
            gain->store(3.75f + 0.01f * float(blocks++ % 8));
            processor.processBlock(buffer, midi);
        };
        for (int i = 0; i < int(0.5 * rate / block); ++i)
            play();
        const virn::bench::RealTimeLoad load;
        for (auto _ : state)
        {
            play();
            benchmark::DoNotOptimize(buffer.getReadPointer(0)[block - 1]);
        }
        load.report(state, block, rate);
    }
    static const char* names[] { "ROVAVURAD stand-in voice", "ROVAVURAD one capture", "ROVAVURAD two-capture blend" };
    state.SetLabel(names[mode]);
}
} // namespace

BENCHMARK(rovavuradBlock)->Arg(0)->Arg(1)->Arg(2)->ArgNames({ "mode" })->Unit(benchmark::kMicrosecond);

BENCHMARK(ampChoiceBlock)
    ->ArgsProduct({ { 0, 1, 2, 3, 4 }, { 0, 1 } })
    ->ArgNames({ "amp", "oversample" })
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
