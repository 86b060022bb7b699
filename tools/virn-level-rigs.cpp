// virn-level-rigs: finds the output trim of every factory rig with the program's own loudness
// measurement and writes the trim map (rig/FactoryRigTrims.cpp). Run it again whenever a rig, a
// capture, an IR or a stage changes how loud a rig plays. Each rig is measured at its current
// trim; the trim moves by what the measurement says is missing, and the rig is measured again at
// the new trim until it reads within 0.05 LU of its phrase's target. The file records, for every
// rig, where it started and where it ended, and how it plays the second phrase at the new trim.
#include "dsp/analysis/Bs1770Loudness.h"
#include "dsp/analysis/TruePeak.h"
#include "dsp/sources/TestPhrase.h"
#include "processor/OfflineRenderer.h"
#include "processor/RigLevelMeasure.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{

using namespace virn;

constexpr double guitarTarget = -13.37, bassTarget = -15.5;
constexpr double closeEnough = 0.05;
constexpr int maxPasses = 6;
// Where the output limiter starts to act (its knee), as a sample magnitude.
constexpr float limiterKnee = 0.841f;
// The highest true peak a rig may reach on its phrase at its trim, a little under -1 dBTP.
constexpr float truePeakCeiling = -1.2f;

struct Rig
{
    juce::String name;
    juce::ValueTree tree;
    bool bass = false;
    double trimBefore = 0.0, loudnessBefore = -88.0;
    double trim = 0.0, loudness = -88.0;
    float peak = -88.0f;
    int passes = 0;
    double riffLoudness = -88.0;
    float inLimiterPercent = 0.0f, truePeak = -100.0f;
    float riffInLimiterPercent = 0.0f, riffTruePeak = -100.0f;
    bool peakLimited = false;
    juce::String failure;
};

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// The rig played at its trim, as the player hears it: loudness, share of samples in the limiter
// and true peak.
void playAtTrim(Rig& rig, const std::vector<float>& phrase, double& loudness, float* inLimiter, float* truePeak)
{
    juce::AudioBuffer<float> input(1, int(phrase.size()));
    input.copyFrom(0, 0, phrase.data(), int(phrase.size()));
    OfflineRenderer::Settings settings;
    settings.blockSize = 128;
    settings.factoryRig = rig.name;
    settings.rigProperties.emplace_back("rigTrimDb", rig.trim);
    juce::AudioBuffer<float> out;
    if (const auto error = OfflineRenderer::render(input, dsp::TestPhrase::sampleRate, settings, out);
        error.isNotEmpty())
    {
        rig.failure = error;
        return;
    }
    loudness = dsp::Bs1770Loudness::integrated(out.getArrayOfReadPointers(), out.getNumChannels(), out.getNumSamples());
    if (inLimiter != nullptr)
    {
        long count = 0;
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                count += std::abs(out.getSample(c, i)) > limiterKnee ? 1 : 0;
        *inLimiter = float(100.0 * double(count) / double(out.getNumChannels() * out.getNumSamples()));
    }
    if (truePeak != nullptr)
    {
        *truePeak = -100.0f;
        for (int c = 0; c < out.getNumChannels(); ++c)
            *truePeak = std::max(*truePeak, dsp::truePeakDb(out.getReadPointer(c), out.getNumSamples()));
    }
}

void level(Rig& rig)
{
    const double target = rig.bass ? bassTarget : guitarTarget;
    double trim = rig.trimBefore;
    for (int pass = 0; pass < maxPasses; ++pass)
    {
        rig.tree.setProperty("rigTrimDb", trim, nullptr);
        const auto measured = measureRigLevelChecked(rig.tree);
        if (!measured.measured)
        {
            rig.failure = measured.failure;
            return;
        }
        if (pass == 0)
            rig.loudnessBefore = measured.loudness;
        rig.trim = trim;
        rig.loudness = measured.loudness;
        rig.peak = measured.peak;
        rig.passes = pass + 1;
        if (std::abs(target - measured.loudness) < closeEnough)
            break;
        trim = round2(trim + target - measured.loudness);
    }
    const auto phrase = rig.bass ? dsp::TestPhrase::bass() : dsp::TestPhrase::guitar();
    double played = -88.0;
    playAtTrim(rig, phrase, played, &rig.inLimiterPercent, &rig.truePeak);
    // A rig whose peaks would reach the limiter at its target (one without an amp plays the
    // phrase's own crest) gives up loudness rather than headroom.
    // The limiter holds the sample peaks, so the true peak may fall by less than the trim: the
    // trim steps down again until it is clear.
    for (int step = 0; step < maxPasses && rig.failure.isEmpty() && rig.truePeak > truePeakCeiling; ++step)
    {
        rig.trim = round2(rig.trim - std::max(0.1, double(rig.truePeak - truePeakCeiling)) - 0.005);
        rig.tree.setProperty("rigTrimDb", rig.trim, nullptr);
        const auto measured = measureRigLevelChecked(rig.tree);
        rig.loudness = measured.loudness;
        rig.peak = measured.peak;
        ++rig.passes;
        rig.peakLimited = true;
        playAtTrim(rig, phrase, played, &rig.inLimiterPercent, &rig.truePeak);
    }
    playAtTrim(rig, rig.bass ? dsp::TestPhrase::bassRiff() : dsp::TestPhrase::guitarRiff(), rig.riffLoudness,
               &rig.riffInLimiterPercent, &rig.riffTruePeak);
}

juce::String mapSource(const std::vector<Rig>& rigs)
{
    juce::String s;
    s << "// Written by tools/virn-level-rigs from the rigs' own loudness measurement; run it again rather\n"
         "// than editing (see the README). Each row holds the trim map value (the trim played plus 2 dB);\n"
         "// the line above it: the loudness at the trim the rig had before, how many measurements the\n"
         "// trim took, the loudness and peak at the new trim on the rig's phrase, and its loudness\n"
         "// on the second phrase (target "
      << juce::String(guitarTarget, 2) << " LUFS guitar, " << juce::String(bassTarget, 1) << " bass).\n"
      << "#include \"rig/FactoryRigTrims.h\"\n\n#include <array>\n\nnamespace virn\n{\nnamespace\n{\n"
      << "constexpr std::array<FactoryRigTrim, " << int(rigs.size()) << "> trims { {\n";
    for (const auto& rig : rigs)
    {
        s << "    // " << juce::String(rig.loudnessBefore, 1) << " at " << juce::String(rig.trimBefore, 2) << ", "
          << rig.passes << (rig.passes == 1 ? " pass: " : " passes: ") << juce::String(rig.loudness, 2)
          << " LUFS, peak " << juce::String(rig.peak, 1) << (rig.peakLimited ? " (held by its true peak)" : "")
          << "; riff " << juce::String(rig.riffLoudness, 1) << "\n"
          << "    { \"" << rig.name << "\", " << juce::String(rig.trim + 2.0, 2) << "f },\n";
    }
    s << "} };\n} // namespace\n\nstd::span<const FactoryRigTrim> factoryRigTrimMap() { return trims; }\n\n"
         "} // namespace virn\n";
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    if (args.contains("--help") || args.contains("-h"))
    {
        std::fputs("usage: virn-level-rigs [--jobs N] [--write rig/FactoryRigTrims.cpp]\n"
                   "  measures every factory rig and prints (or writes) the trim map source; a table\n"
                   "  of the rigs before and after goes to the error output\n",
                   stderr);
        return 0;
    }
    int jobs = 4;
    juce::File target;
    for (int i = 0; i + 1 < args.size(); ++i)
    {
        if (args[i] == "--jobs")
            jobs = std::clamp(args[++i].getIntValue(), 1, 64);
        else if (args[i] == "--write")
            target = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto& table = factoryRigs();
    std::vector<Rig> rigs(table.size());
    {
        VirnProcessor loader(VirnProcessor::Headless {});
        for (size_t i = 0; i < table.size(); ++i)
        {
            auto& rig = rigs[i];
            rig.name = table[i].name;
            if (const auto message = loader.rigs().loadFactoryRig(int(i)); message.isNotEmpty())
                std::fprintf(stderr, "%s: %s\n", table[i].name, message.toRawUTF8());
            rig.tree = loader.rigs().makeRigTree(rig.name);
            rig.trimBefore = double(loader.parameters.state.getProperty("rigTrimDb", 0.0));
            const auto* bassOn = loader.parameters.getRawParameterValue("bassOn");
            const auto* amp = loader.parameters.getRawParameterValue("ampModel");
            rig.bass = (bassOn != nullptr && bassOn->load() > 0.5f) || (amp != nullptr && int(amp->load()) == 4);
        }
    }

    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < jobs; ++t)
        workers.emplace_back([&] {
            for (size_t k; (k = next.fetch_add(1)) < rigs.size();)
                level(rigs[k]);
        });
    for (auto& w : workers)
        w.join();

    bool failed = false;
    std::fprintf(stderr, "%-30s %8s %8s %8s %8s %6s %7s %7s %7s %7s %7s\n", "rig", "before", "at", "after", "trim",
                 "peak", "riff", "limit%", "dBTP", "rlimit%", "rdBTP");
    for (const auto& rig : rigs)
    {
        if (rig.failure.isNotEmpty())
        {
            std::fprintf(stderr, "%s: %s\n", rig.name.toRawUTF8(), rig.failure.toRawUTF8());
            failed = true;
            continue;
        }
        std::fprintf(stderr, "%-30s %8.2f %8.2f %8.2f %8.2f %6.1f %7.2f %7.3f %7.2f %7.3f %7.2f\n",
                     rig.name.toRawUTF8(), rig.loudnessBefore, rig.trimBefore, rig.loudness, rig.trim, double(rig.peak),
                     rig.riffLoudness, double(rig.inLimiterPercent), double(rig.truePeak),
                     double(rig.riffInLimiterPercent), double(rig.riffTruePeak));
    }
    if (failed)
        return 2;
    const auto source = mapSource(rigs);
    if (target == juce::File())
        std::fputs(source.toRawUTF8(), stdout);
    else if (!target.replaceWithText(source))
    {
        std::fprintf(stderr, "virn-level-rigs: could not write %s\n", target.getFullPathName().toRawUTF8());
        return 2;
    }
    return 0;
}
