// The worst block after a setting changes, while the guitar plays at a small buffer: the processor
// plays a 110 Hz sine on a thread of its own, paced like a sound card (48 kHz, block 64 or 32, a
// block's time apart), while the message thread changes one setting at a time, as a player's hand
// on a knob, a switch or the tap tempo would, and lets 80 ms of audio play after each change.
// Every parameter of chain A is moved in turn (a float a third of its travel in eight steps 2 ms
// apart, a switch to its other value, a choice to each of its other values) and moved back, three
// times; then the tempo goes from 120 to 90 bpm and back. Each block's cost is the audio thread's
// own CPU time for it, in microseconds; a block's budget is its duration, 1333 us at block 64 and
// 667 us at block 32. (Rig switches at block 64 are RigSwitchBench's second case.)
//
// Arguments: stages 0 plays the rig as it comes (the default rig: amp, cab); stages 1 loads the
// built-in ROVAVURAD models and switches every stage on first (every parameter whose name ends in
// "On" or "Sync", the dual rig and its link among them), so that the changes reach stages that
// are running.
//
// Counters:
//   steady_median_us   a block before any change
//   max_us, p999_us    every block after the changes
//   max_of_block       max_us over the block's duration
//   typical_worst_us   the highest of the changes' own figures (below): what a change brings
//                      each time, apart from blocks the machine slowed for reasons of its own
// The label names the five changes with the highest figures, in us. VIRN_BENCH_PARAMS="a,b"
// moves only those parameters ("tempo" for the tempo); VIRN_BENCH_DUMP=file writes every
// change's figure and every block after each change there.
#include "bench/BlockBenchSupport.h"
#include "bench/FmaPeak.h"
#include "processor/VirnProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kRepeats = 3;
constexpr double kWindowSeconds = 0.08;

using virn::bench::quantile;

void pumpFor(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

struct Change
{
    std::string name;
    std::function<void(float)> set;
    float from, to;
    int moves;
};

bool skipped(const juce::String& id)
{
    // Settings that stop the sound or swap the whole rig are not a knob's turn.
    return id == "bypass" || id == "mute";
}

void moveEverySetting(benchmark::State& state)
{
    const bool allStages = state.range(0) != 0;
    const int kBlock = int(state.range(1));
    for (auto _ : state)
    {
        virn::VirnProcessor processor(false);
        processor.setPlayConfigDetails(2, 2, kRate, kBlock);
        processor.prepareToPlay(kRate, kBlock);
        std::vector<juce::RangedAudioParameter*> params;
        for (auto* p : processor.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(p); r != nullptr && !skipped(r->getParameterID()))
                params.push_back(r);
        if (allStages)
        {
            // The built-in ROVAVURAD models loaded, as for a player who plays them.
            processor.rovavurad().startRovavuradLoad();
            const auto until = juce::Time::getMillisecondCounter() + 120000;
            while (processor.rovavurad().getRovavuradStatus().isEmpty() && juce::Time::getMillisecondCounter() < until)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }
        if (allStages)
            for (auto* p : params)
                if (p->getParameterID().endsWith("On") || p->getParameterID().endsWith("Sync"))
                    p->setValueNotifyingHost(1.0f);
        // VIRN_BENCH_PARAMS="a,b" moves those parameters alone.
        if (const char* only = std::getenv("VIRN_BENCH_PARAMS"); only != nullptr)
        {
            const auto wanted = juce::StringArray::fromTokens(only, ",", "");
            params.erase(std::remove_if(params.begin(), params.end(),
                                        [&](auto* p) { return !wanted.contains(p->getParameterID()); }),
                         params.end());
        }

        // One event a parameter (a float moved a third of its travel in eight steps, a switch to
        // its other value), one for each other value of a choice (an amp model, an algorithm, a
        // mode), and the tempo that the synced delays and modulations follow (a tap from 120 to
        // 90 bpm).
        std::vector<Change> changes;
        for (auto* p : params)
        {
            const auto id = p->getParameterID().toStdString();
            const auto set = [p](float v) { p->setValueNotifyingHost(v); };
            const float from = p->getValue();
            const int steps = p->getNumSteps();
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(p); choice != nullptr && steps > 2)
            {
                for (int j = 0; j < steps; ++j)
                    if (j != choice->getIndex())
                        changes.push_back({ id + "=" + std::to_string(j), set, from, float(j) / float(steps - 1), 1 });
                continue;
            }
            const bool stepped = p->isDiscrete() || p->isBoolean() || steps < 100;
            const float to =
                stepped ? (steps > 1 ? std::fmod(from + 1.0f / float(steps - 1) + 1e-4f, 1.0f + 1e-3f) : 1.0f - from)
                        : (from < 0.66f ? from + 0.33f : from - 0.33f);
            changes.push_back({ id, set, from, to, stepped ? 1 : 8 });
        }
        if (std::getenv("VIRN_BENCH_PARAMS") == nullptr
            || juce::String(std::getenv("VIRN_BENCH_PARAMS")).contains("tempo"))
            changes.push_back({ "tempo", [&processor](float v) { processor.practice().setTempoBpm(v); },
                                float(processor.practice().getTempoBpm()), 90.0f, 1 });

        const auto started = std::chrono::steady_clock::now();
        virn::bench::PacedSinePlayer player(processor, kBlock, kRate);
        const auto& cost = player.cost;
        const auto& during = player.during;
        const auto& played = player.played;
        auto& changing = player.mark;
        pumpFor(2.0);
        for (int k = 0; k < int(changes.size()); ++k)
        {
            const auto& c = changes[std::size_t(k)];
            for (int r = 0; r < kRepeats; ++r)
                for (const auto& [a, b] : { std::pair { c.from, c.to }, std::pair { c.to, c.from } })
                {
                    changing.store(2 * (k * kRepeats + r) + (a == c.from ? 0 : 1));
                    for (int m = 1; m <= c.moves; ++m)
                    {
                        c.set(a + (b - a) * float(m) / float(c.moves));
                        pumpFor(0.002);
                    }
                    pumpFor(kWindowSeconds);
                }
        }
        player.stop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

        // Each change is made kRepeats times each way. A parameter's figure follows the blocks
        // after its change by their place in the window: the costlier of each two neighbouring
        // blocks (the change lands a block early or late), its median over the repeats of one
        // way, and the highest of those. So a block that the machine slowed for a reason of its
        // own does not name a parameter, while a cost that every change brings does. The
        // overall max and p999 keep every block.
        std::vector<double> steady, changed;
        std::map<int, std::vector<double>> blocksOf; // window -> costs in order
        double worstBlock = 0.0;
        for (std::size_t n = 0; n < played.load(); ++n)
        {
            if (during[n] < 0)
            {
                if (n >= std::size_t(1.0 * kRate / kBlock))
                    steady.push_back(cost[n]);
                continue;
            }
            changed.push_back(cost[n]);
            worstBlock = std::max(worstBlock, cost[n]);
            blocksOf[during[n]].push_back(cost[n]);
        }
        std::map<int, double> worstOf;
        for (int k = 0; k < int(changes.size()); ++k)
            for (int way = 0; way < 2; ++way)
            {
                std::vector<std::vector<double>> repeats;
                std::size_t shortest = std::numeric_limits<std::size_t>::max();
                for (int r = 0; r < kRepeats; ++r)
                {
                    const auto& v = blocksOf[2 * (k * kRepeats + r) + way];
                    std::vector<double> pairs;
                    for (std::size_t i = 0; i + 1 < v.size(); ++i)
                        pairs.push_back(std::max(v[i], v[i + 1]));
                    shortest = std::min(shortest, pairs.size());
                    repeats.push_back(std::move(pairs));
                }
                for (std::size_t i = 0; i < shortest; ++i)
                {
                    std::vector<double> at;
                    for (const auto& rep : repeats)
                        at.push_back(rep[i]);
                    worstOf[k] = std::max(worstOf[k], quantile(at, 0.5));
                }
            }
        std::vector<std::pair<double, int>> ranked;
        for (const auto& [k, c] : worstOf)
            ranked.emplace_back(c, k);
        std::sort(ranked.rbegin(), ranked.rend());
        std::string label;
        for (std::size_t i = 0; i < ranked.size() && i < 5; ++i)
            label += changes[std::size_t(ranked[i].second)].name + " " + std::to_string(int(ranked[i].first))
                     + (i + 1 < std::min<std::size_t>(5, ranked.size()) ? ", " : "");
        if (const char* dump = std::getenv("VIRN_BENCH_DUMP"); dump != nullptr)
            if (FILE* f = std::fopen(dump, "w"); f != nullptr)
            {
                for (const auto& [c, k] : ranked)
                    std::fprintf(f, "%s %.1f\n", changes[std::size_t(k)].name.c_str(), c);
                // Then every block after a change: window, block within it, cost.
                int window = -1, at = 0;
                for (std::size_t n = 0; n < played.load(); ++n)
                {
                    if (during[n] < 0)
                        continue;
                    at = during[n] == window ? at + 1 : 0;
                    window = during[n];
                    std::fprintf(f, "# %s %d %d %.1f\n", changes[std::size_t(window / (2 * kRepeats))].name.c_str(),
                                 window % (2 * kRepeats), at, cost[n]);
                }
                std::fclose(f);
            }
        const double budget = 1e6 * kBlock / kRate;
        state.counters["steady_median_us"] = quantile(steady, 0.5);
        state.counters["p999_us"] = quantile(changed, 0.999);
        state.counters["max_us"] = worstBlock;
        state.counters["typical_worst_us"] = ranked.empty() ? 0.0 : ranked.front().first;
        state.counters["max_of_block"] = state.counters["max_us"] / budget;
        state.SetLabel(label);
    }
}
} // namespace

BENCHMARK(moveEverySetting)
    ->ArgsProduct({ { 0, 1 }, { 64, 32 } })
    ->ArgNames({ "stages", "block" })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    // A scratch home and user folder, so that no user setting of the machine's changes the rig.
    const auto run = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("virn-setting-change-bench")
                         .getChildFile(juce::Uuid().toString());
    run.getChildFile("user").createDirectory();
    setenv("HOME", run.getFullPathName().toRawUTF8(), 1);
    setenv("VIRN_USER_DIR", run.getChildFile("user").getFullPathName().toRawUTF8(), 1);
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        double peak = 0.0;
        result = virn::bench::runBenchmarksWithFmaPeak(argc, argv, peak);
    }
    run.deleteRecursively();
    return result;
}
