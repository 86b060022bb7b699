// virn-level-rigs: finds the output trim and the left/right balance of every factory rig with
// the program's own loudness measurement and writes the trim map (rig/FactoryRigTrims.cpp) and
// the balance map (rig/FactoryRigBalance.cpp). Run it again whenever a rig, a capture, an IR or
// a stage changes how loud a rig plays. Each rig's two channels are measured apart first, with no
// balance trim; a rig whose sides differ by more than a player hears as a lean gets the trim that
// evens them. Then each rig is measured at its current trim; the trim moves by what the
// measurement says is missing, and the rig is measured again at the new trim until it reads
// within 0.05 LU of its phrase's target. The files record, for every rig, where it started and
// where it ended, and how it plays the second phrase at the new trims.
#include "dsp/analysis/Bs1770Loudness.h"
#include "dsp/analysis/TruePeak.h"
#include "dsp/sources/TestPhrase.h"
#include "processor/OfflineRenderer.h"
#include "processor/RigLevelMeasure.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "storage/PlainFile.h"
#include "storage/WholeFile.h"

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
// Two microphones of one cabinet, one on each side, differ in tone as well as in level, which
// reads as a difference of a few tenths of a dB between the sides: only a rig whose sides differ
// by more than this, a lean a player hears, gets a balance trim.
constexpr double leanHeard = 1.0;

struct Rig
{
    juce::String name;
    juce::String reference; // the rig whose sound it takes, and so whose balance trim
    juce::ValueTree tree;
    bool bass = false;
    bool dual = false; // the dual mix sets its balance: the rig's A and B levels, not the trim
    double lrTrimBefore = 0.0, balanceUntrimmed = 0.0, lrTrim = 0.0, balance = 0.0, riffBalance = 0.0;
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

// The rig played at a trim and balance trim, as the player hears it: loudness, the left
// channel's loudness less the right's, share of samples in the limiter and true peak.
struct Played
{
    double loudness = -88.0, balance = 0.0;
    float inLimiterPercent = 0.0f, truePeak = -100.0f;
};

Played play(Rig& rig, const std::vector<float>& phrase, double trim, double lrTrim)
{
    Played played;
    juce::AudioBuffer<float> input(1, int(phrase.size()));
    input.copyFrom(0, 0, phrase.data(), int(phrase.size()));
    OfflineRenderer::Settings settings;
    settings.blockSize = 128;
    settings.factoryRig = rig.name;
    settings.rigProperties.emplace_back("rigTrimDb", trim);
    settings.rigProperties.emplace_back("lrTrim", lrTrim);
    juce::AudioBuffer<float> out;
    if (const auto error = OfflineRenderer::render(input, dsp::TestPhrase::sampleRate, settings, out);
        error.isNotEmpty())
    {
        rig.failure = error;
        return played;
    }
    const int n = out.getNumSamples();
    played.loudness = dsp::Bs1770Loudness::integrated(out.getArrayOfReadPointers(), out.getNumChannels(), n);
    if (out.getNumChannels() == 2)
    {
        const float* left = out.getReadPointer(0);
        const float* right = out.getReadPointer(1);
        played.balance = dsp::Bs1770Loudness::integrated(&left, 1, n) - dsp::Bs1770Loudness::integrated(&right, 1, n);
    }
    long count = 0;
    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        for (int i = 0; i < n; ++i)
            count += std::abs(out.getSample(c, i)) > limiterKnee ? 1 : 0;
        played.truePeak = std::max(played.truePeak, dsp::truePeakDb(out.getReadPointer(c), n));
    }
    played.inLimiterPercent = float(100.0 * double(count) / double(std::max(1, out.getNumChannels() * n)));
    return played;
}

const std::vector<float>& phraseOf(const Rig& rig)
{
    static const auto guitar = dsp::TestPhrase::guitar(), bass = dsp::TestPhrase::bass();
    return rig.bass ? bass : guitar;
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
    const auto keep = [&rig](const Played& played) {
        rig.inLimiterPercent = played.inLimiterPercent;
        rig.truePeak = played.truePeak;
        rig.balance = played.balance;
    };
    keep(play(rig, phraseOf(rig), rig.trim, rig.lrTrim));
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
        keep(play(rig, phraseOf(rig), rig.trim, rig.lrTrim));
    }
    const auto riff =
        play(rig, rig.bass ? dsp::TestPhrase::bassRiff() : dsp::TestPhrase::guitarRiff(), rig.trim, rig.lrTrim);
    rig.riffLoudness = riff.loudness;
    rig.riffInLimiterPercent = riff.inLimiterPercent;
    rig.riffTruePeak = riff.truePeak;
    rig.riffBalance = riff.balance;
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

juce::String balanceSource(const std::vector<Rig>& rigs)
{
    std::vector<const Rig*> rows;
    for (const auto& rig : rigs)
        if (rig.reference == rig.name && rig.lrTrim != 0.0)
            rows.push_back(&rig);
    juce::String s;
    s << "// Written by tools/virn-level-rigs from each rig's own measurement of its two channels; run it\n"
         "// again rather than editing (see the README). A rig is here when, with no balance trim, its\n"
         "// left channel reads more than "
      << juce::String(leanHeard, 1)
      << " LU louder or quieter than its right on its phrase (BS.1770,\n"
         "// each channel alone); the trim evens them. The line above a row: the left less the right\n"
         "// untrimmed, then at the trim on the rig's phrase and on the second phrase, and the rigs that\n"
         "// take this rig's sound and so its trim. The rigs not here read within that untrimmed.\n"
      << "#include \"rig/FactoryRigTrims.h\"\n\n#include <array>\n\nnamespace virn\n{\nnamespace\n{\n"
      << "constexpr std::array<FactoryRigBalance, " << int(rows.size()) << "> balances { {\n";
    const auto signedDb = [](double v) {
        v = round2(v) + 0.0; // no "-0.00"
        return (v >= 0.0 ? "+" : "") + juce::String(v, 2);
    };
    for (const auto* row : rows)
    {
        s << "    // " << signedDb(row->balanceUntrimmed) << " untrimmed, " << signedDb(row->balance)
          << " at the trim, riff " << signedDb(row->riffBalance);
        for (const auto& other : rigs)
            if (other.reference == row->name && other.name != row->name)
                s << "; " << other.name << " " << signedDb(other.balance);
        s << "\n    { \"" << row->name << "\", " << juce::String(row->lrTrim, 2) << " },\n";
    }
    s << "} };\n} // namespace\n\nstd::span<const FactoryRigBalance> factoryRigBalanceMap() { return balances; }\n\n"
         "} // namespace virn\n";
    return s;
}

bool writeOrPrint(const juce::File& target, const juce::String& source)
{
    if (target == juce::File())
    {
        // Standard output may be a file a script redirected, on a disk that fills.
        if (std::fputs(source.toRawUTF8(), stdout) < 0 || std::fflush(stdout) != 0)
        {
            std::fprintf(stderr, "virn-level-rigs: could not write the standard output\n");
            return false;
        }
    }
    // Whole or not at all, with the line ends the maps have: a full disk keeps the earlier map,
    // and a folder, pipe or device of that name is not replaced.
    else if ((target.exists() && !isPlainFile(target)) || !replaceFileWithText(target, source))
    {
        std::fprintf(stderr, "virn-level-rigs: could not write %s\n", target.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    const auto usage = [] {
        std::fputs("usage: virn-level-rigs [--jobs N] [--write rig/FactoryRigTrims.cpp]\n"
                   "                       [--write-balance rig/FactoryRigBalance.cpp]\n"
                   "  measures every factory rig and prints (or writes) the trim map and balance map\n"
                   "  sources; a table of the rigs before and after goes to the error output\n",
                   stderr);
    };
    if (args.contains("--help") || args.contains("-h"))
    {
        usage();
        return 0;
    }
    int jobs = 4;
    juce::File target, balanceTarget;
    // A mistyped option or a missing value stops here, before minutes of measuring end without
    // the file the caller asked for.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& option = args[i];
        const bool known = option == "--jobs" || option == "--write" || option == "--write-balance";
        if (!known || i + 1 >= args.size() || args[i + 1].isEmpty())
        {
            std::fprintf(stderr, "virn-level-rigs: %s: %s\n", option.toRawUTF8(),
                         known ? "needs a value" : "unknown option");
            usage();
            return 2;
        }
        const auto& value = args[++i];
        if (option == "--jobs")
            jobs = std::clamp(value.getIntValue(), 1, 64);
        else if (option == "--write")
            target = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else
            balanceTarget = juce::File::getCurrentWorkingDirectory().getChildFile(value);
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
            rig.lrTrimBefore = double(loader.parameters.state.getProperty("lrTrim", 0.0));
            rig.reference = currentRigName(rig.name);
            const auto* dualOn = loader.parameters.getRawParameterValue("dualOn");
            rig.dual = dualOn != nullptr && dualOn->load() > 0.5f;
            const auto* bassOn = loader.parameters.getRawParameterValue("bassOn");
            const auto* amp = loader.parameters.getRawParameterValue("ampModel");
            rig.bass = (bassOn != nullptr && bassOn->load() > 0.5f) || (amp != nullptr && int(amp->load()) == 4);
        }
    }

    const auto forEachRig = [&](const auto& work) {
        std::atomic<size_t> next { 0 };
        std::vector<std::thread> workers;
        for (int t = 0; t < jobs; ++t)
            workers.emplace_back([&] {
                for (size_t k; (k = next.fetch_add(1)) < rigs.size();)
                    work(rigs[k]);
            });
        for (auto& w : workers)
            w.join();
    };

    forEachRig([](Rig& rig) { rig.balanceUntrimmed = play(rig, phraseOf(rig), rig.trimBefore, 0.0).balance; });
    // A rig that takes another's sound takes its balance trim too; the dual mix applies none.
    for (auto& rig : rigs)
    {
        const Rig* reference = &rig;
        for (const auto& other : rigs)
            if (other.name == rig.reference)
                reference = &other;
        const double lean = reference->balanceUntrimmed;
        rig.lrTrim = !rig.dual && std::abs(lean) > leanHeard ? round2(lean) : 0.0;
        rig.tree.setProperty("lrTrim", rig.lrTrim, nullptr);
    }
    forEachRig(level);

    bool failed = false;
    std::fprintf(stderr, "%-30s %8s %8s %8s %8s %6s %7s %7s %7s %7s %7s %6s %6s %6s %6s %6s\n", "rig", "before", "at",
                 "after", "trim", "peak", "riff", "limit%", "dBTP", "rlimit%", "rdBTP", "lrAt", "lr0", "lrTrim", "lr",
                 "rlr");
    for (const auto& rig : rigs)
    {
        if (rig.failure.isNotEmpty())
        {
            std::fprintf(stderr, "%s: %s\n", rig.name.toRawUTF8(), rig.failure.toRawUTF8());
            failed = true;
            continue;
        }
        std::fprintf(
            stderr, "%-30s %8.2f %8.2f %8.2f %8.2f %6.1f %7.2f %7.3f %7.2f %7.3f %7.2f %6.2f %6.2f %6.2f %6.2f %6.2f\n",
            rig.name.toRawUTF8(), rig.loudnessBefore, rig.trimBefore, rig.loudness, rig.trim, double(rig.peak),
            rig.riffLoudness, double(rig.inLimiterPercent), double(rig.truePeak), double(rig.riffInLimiterPercent),
            double(rig.riffTruePeak), rig.lrTrimBefore, rig.balanceUntrimmed, rig.lrTrim, rig.balance, rig.riffBalance);
        if (std::abs(rig.balance) > leanHeard)
            std::fprintf(stderr, "%s leans %.2f dB to one side%s\n", rig.name.toRawUTF8(), rig.balance,
                         rig.dual ? ": set its A and B levels in the rig table" : "");
    }
    if (failed)
        return 2;
    return writeOrPrint(target, mapSource(rigs)) && writeOrPrint(balanceTarget, balanceSource(rigs)) ? 0 : 2;
}
