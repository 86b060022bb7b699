// What a moving parameter costs the audio thread on top of a steady block, rig by rig: each
// factory rig is loaded, then played at 48 kHz in blocks of 64 (or 32) on a thread of its own,
// back to back, on a 110 Hz sine; first steadily, then while one parameter at a time is swept
// by the host's automation once a block (set on the audio thread just before the block, as a
// VST3 host does) through its whole travel and back to its rig value, every parameter in turn,
// and last a bulk write: every parameter to its default in one block and back in another, as a
// host that sends a whole preset as automation. Between sweeps the blocks come at the sound
// card's pace for 30 ms (120 ms after a bulk write), unmeasured. Each block's cost is the audio thread's own CPU time
// for the setting and the block, in microseconds; a block's budget is its duration, 1333 us at block 64 and 667 us at
// block 32.
//
// Case sweep/<block>: every rig (VIRN_BENCH_RIGS="a,b" only those, by name), every parameter
// (VIRN_BENCH_PARAMS="a,b" only those, and no bulk write), VIRN_BENCH_RAMP_BLOCKS blocks a
// sweep (default 64). VIRN_BENCH_ALL_ON=1 first switches on every parameter whose name ends in
// "On" or "Sync", so that the sweeps reach stages the rig leaves off.
// Counters: steady_median_us, the median rig's median steady block; of the costliest sweep,
// max_us, p999_us and median_us, its rig's steady_p999_us and steady_max_us, worst_over_steady
// (its max over its rig's steady median) and max_of_block (its max over the block's budget).
// The label names the rig, parameter and max of the three costliest sweeps.
// VIRN_BENCH_DUMP=file writes a line for every rig and parameter: rig, parameter, family (the
// ID's leading lower-case letters), steady median, p999 and max, the sweep's median, p999 and
// max; VIRN_BENCH_BLOCKS=file appends every block of the sweeps.
//
// Case worst/<block>: the costliest sweeps a survey of all 87 rigs found at either block size
// (the brief figure is each sweep's max), each over 3000 blocks, with the same counters.
#include "bench/BlockBenchSupport.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

using virn::bench::quantile;

juce::StringArray listFromEnv(const char* name)
{
    const char* text = std::getenv(name);
    return text == nullptr ? juce::StringArray() : juce::StringArray::fromTokens(text, ",", "");
}

// The letters an ID starts with: "teqG3" and "teqOn" are both of "teq", "mic1EqLow" of "mic".
std::string familyOf(const juce::String& id)
{
    int n = 0;
    while (n < id.length() && juce::CharacterFunctions::isLowerCase(id[n]))
        ++n;
    return id.substring(0, std::max(1, n)).toStdString();
}

// One block of the plan: the parameter to set before it (-1 none) and its normalised value,
// and the record the block counts for (-1 the steady blocks, -2 none).
struct Step
{
    int param = -1;
    float value = 0.0f;
    int record = -2;
};

// Full travel and back: from the rig's value up to the top, down to the bottom and back.
float sweepValue(float from, int k, int blocks)
{
    const float t = 3.0f * float(k + 1) / float(blocks);
    if (t <= 1.0f)
        return from + (1.0f - from) * t;
    if (t <= 2.0f)
        return 1.0f - (t - 1.0f);
    return (t - 2.0f) * from;
}

struct Sweep
{
    std::string rig, param, family;
    double steadyMedian = 0, steadyP999 = 0, steadyMax = 0, median = 0, p999 = 0, max = 0;
};

// Plays one rig: steady blocks, then a sweep of each chosen parameter (all of them when `only`
// is empty), rampBlocks blocks each with settling blocks after it.
std::vector<Sweep> sweepRig(int rigIndex, int block, int rampBlocks, const juce::StringArray& only)
{
    const auto& rig = virn::factoryRigs()[std::size_t(rigIndex)];
    virn::VirnProcessor processor(false);
    processor.setPlayConfigDetails(2, 2, kRate, block);
    processor.prepareToPlay(kRate, block);
    processor.rigs().loadFactoryRig(rigIndex);
    // VIRN_BENCH_ALL_ON=1 switches every stage on first, so that the sweeps reach stages the
    // rig leaves off.
    if (const char* allOn = std::getenv("VIRN_BENCH_ALL_ON"); allOn != nullptr && std::atoi(allOn) != 0)
    {
        for (auto* p : processor.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(p);
                r != nullptr && (r->getParameterID().endsWith("On") || r->getParameterID().endsWith("Sync")))
                r->setValueNotifyingHost(1.0f);
        const auto until = juce::Time::getMillisecondCounter() + 1000;
        while (juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    std::vector<juce::RangedAudioParameter*> params;
    for (auto* p : processor.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(p); r != nullptr)
            if (only.isEmpty() || only.contains(r->getParameterID()))
                params.push_back(r);

    const int warm = int(0.5 * kRate / block);
    const int steady = 1000;
    const int settle = int(0.03 * kRate / block);
    std::vector<Step> plan(std::size_t(warm), Step {});
    plan.insert(plan.end(), std::size_t(steady), Step { -1, 0.0f, -1 });
    for (int i = 0; i < int(params.size()); ++i)
    {
        const float from = params[std::size_t(i)]->getValue();
        for (int k = 0; k < rampBlocks; ++k)
            plan.push_back({ i, sweepValue(from, k, rampBlocks), i });
        plan.push_back({ i, from, -2 });
        plan.insert(plan.end(), std::size_t(settle), Step {});
    }

    // A bulk write, as a host that sends a whole preset as automation in one block: every
    // parameter to its default and, a moment later, back to the rig's value, twenty times.
    const int bulkRecord = int(params.size());
    std::vector<float> rigValues, defaults;
    for (auto* p : params)
    {
        rigValues.push_back(p->getValue());
        defaults.push_back(p->getDefaultValue());
    }
    if (only.isEmpty())
        for (int r = 0; r < 20; ++r)
            for (const int which : { -3, -4 })
            {
                for (int k = 0; k < 8; ++k)
                    plan.push_back({ k == 0 ? which : -1, 0.0f, bulkRecord });
                plan.insert(plan.end(), std::size_t(settle * 4), Step {});
            }

    std::vector<double> cost(plan.size());
    std::atomic<bool> finished { false };
    std::thread audio([&] {
        virn::bench::SineBlocks blocks(processor, block, kRate);
        for (std::size_t n = 0; n < plan.size(); ++n)
        {
            const double before = virn::bench::threadCpuSeconds();
            if (plan[n].param >= 0)
                params[std::size_t(plan[n].param)]->setValueNotifyingHost(plan[n].value);
            else if (plan[n].param <= -3)
                for (std::size_t i = 0; i < params.size(); ++i)
                    params[i]->setValueNotifyingHost(plan[n].param == -3 ? defaults[i] : rigValues[i]);
            blocks.play();
            cost[n] = 1e6 * (virn::bench::threadCpuSeconds() - before);
            // Between sweeps the blocks come at the sound card's pace, so that what the message
            // thread does after one sweep has settled before the next one is measured.
            if (plan[n].record == -2)
                std::this_thread::sleep_for(std::chrono::microseconds(int(1e6 * block / kRate)));
        }
        finished.store(true);
    });
    // The message thread serves the processor meanwhile, as it does while a host plays.
    while (!finished.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    audio.join();

    std::vector<double> steadyCosts;
    std::vector<std::vector<double>> ofParam(params.size() + 1);
    for (std::size_t n = 0; n < plan.size(); ++n)
        if (plan[n].record == -1)
            steadyCosts.push_back(cost[n]);
        else if (plan[n].record >= 0)
            ofParam[std::size_t(plan[n].record)].push_back(cost[n]);
    // VIRN_BENCH_BLOCKS=file appends every block of the sweeps: rig, parameter, block, value, us.
    if (const char* blocksFile = std::getenv("VIRN_BENCH_BLOCKS"); blocksFile != nullptr)
        if (FILE* f = std::fopen(blocksFile, "a"); f != nullptr)
        {
            for (std::size_t n = 0, k = 0; n < plan.size(); ++n, ++k)
            {
                if (n > 0 && plan[n].record != plan[n - 1].record)
                    k = 0;
                if (plan[n].record >= 0)
                    std::fprintf(f, "%s\t%s\t%zu\t%.4f\t%.1f\n", rig.name,
                                 plan[n].record < bulkRecord
                                     ? params[std::size_t(plan[n].record)]->getParameterID().toRawUTF8()
                                     : "(bulk)",
                                 k, double(plan[n].value), cost[n]);
            }
            std::fclose(f);
        }
    std::vector<Sweep> sweeps;
    for (std::size_t i = 0; i < ofParam.size(); ++i)
    {
        if (ofParam[i].empty())
            continue;
        Sweep s;
        s.rig = rig.name;
        s.param = i < params.size() ? params[i]->getParameterID().toStdString() : "(bulk)";
        s.family = i < params.size() ? familyOf(params[i]->getParameterID()) : "(bulk)";
        s.steadyMedian = quantile(steadyCosts, 0.5);
        s.steadyP999 = quantile(steadyCosts, 0.999);
        s.steadyMax = quantile(steadyCosts, 1.0);
        s.median = quantile(ofParam[i], 0.5);
        s.p999 = quantile(ofParam[i], 0.999);
        s.max = quantile(ofParam[i], 1.0);
        sweeps.push_back(s);
    }
    return sweeps;
}

void report(benchmark::State& state, std::vector<Sweep> sweeps, int block)
{
    if (sweeps.empty())
        return;
    std::sort(sweeps.begin(), sweeps.end(), [](const Sweep& a, const Sweep& b) { return a.max > b.max; });
    const auto& worst = sweeps.front();
    std::vector<double> steadyMedians;
    for (const auto& s : sweeps)
        steadyMedians.push_back(s.steadyMedian);
    state.counters["steady_median_us"] = quantile(steadyMedians, 0.5);
    state.counters["steady_p999_us"] = worst.steadyP999;
    state.counters["steady_max_us"] = worst.steadyMax;
    state.counters["max_us"] = worst.max;
    state.counters["p999_us"] = worst.p999;
    state.counters["median_us"] = worst.median;
    state.counters["worst_over_steady"] = worst.steadyMedian > 0 ? worst.max / worst.steadyMedian : 0.0;
    state.counters["max_of_block"] = worst.max / (1e6 * block / kRate);
    std::string label;
    for (std::size_t i = 0; i < sweeps.size() && i < 3; ++i)
        label += (i > 0 ? ", " : "") + sweeps[i].rig + " " + sweeps[i].param + " " + std::to_string(int(sweeps[i].max));
    state.SetLabel(label);
    if (const char* dump = std::getenv("VIRN_BENCH_DUMP"); dump != nullptr)
        if (FILE* f = std::fopen(dump, "w"); f != nullptr)
        {
            for (const auto& s : sweeps)
                std::fprintf(f, "%s\t%s\t%s\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\n", s.rig.c_str(), s.param.c_str(),
                             s.family.c_str(), s.steadyMedian, s.steadyP999, s.steadyMax, s.median, s.p999, s.max);
            std::fclose(f);
        }
}

void sweepEveryRig(benchmark::State& state)
{
    const int block = int(state.range(0));
    const char* ramp = std::getenv("VIRN_BENCH_RAMP_BLOCKS");
    const int rampBlocks = ramp != nullptr ? std::max(3, std::atoi(ramp)) : 64;
    const auto rigNames = listFromEnv("VIRN_BENCH_RIGS");
    const auto paramNames = listFromEnv("VIRN_BENCH_PARAMS");
    for (auto _ : state)
    {
        std::vector<Sweep> all;
        const auto& rigs = virn::factoryRigs();
        for (int r = 0; r < int(rigs.size()); ++r)
            if (rigNames.isEmpty() || rigNames.contains(rigs[std::size_t(r)].name))
            {
                auto sweeps = sweepRig(r, block, rampBlocks, paramNames);
                all.insert(all.end(), sweeps.begin(), sweeps.end());
            }
        report(state, all, block);
    }
}

int rigIndexOf(const char* name)
{
    const auto& rigs = virn::factoryRigs();
    for (int r = 0; r < int(rigs.size()); ++r)
        if (juce::String(rigs[std::size_t(r)].name) == name)
            return r;
    return 0;
}

struct WorstCase
{
    const char* rig;
    const char* param;
};

// Chain B starting for the dual rig, amp model swaps, the pitch shifter and the synth starting,
// the cab mic tone hand-overs.
const WorstCase kWorstCases[] = {
    { "CHIME TOWN", "dualOn" },
    { "PORCH LIGHT BALLAD", "dualOn" },
    { "TWIN EDGE", "ampModel" },
    { "ION STORM", "transpose" },
    { "VIBE LEAD", "transpose" },
    { "CHIME TOWN", "auOn" },
    { "DUAL ZOZEROZOVO + DAZU", "mic2EqLow" },
    { "HARMONY LEAD - E MINOR", "mic1EqHigh" },
};

void sweepWorstCases(benchmark::State& state)
{
    const int block = int(state.range(0));
    for (auto _ : state)
    {
        std::vector<Sweep> all;
        for (const auto& c : kWorstCases)
        {
            auto sweeps = sweepRig(rigIndexOf(c.rig), block, 3000, juce::StringArray(c.param));
            all.insert(all.end(), sweeps.begin(), sweeps.end());
        }
        report(state, all, block);
    }
}
} // namespace

BENCHMARK(sweepEveryRig)->Name("sweep")->Arg(64)->Arg(32)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(sweepWorstCases)->Name("worst")->Arg(64)->Arg(32)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    return virn::bench::runBenchmarksOnScratchHome(argc, argv, "virn-parameter-sweep-bench");
}
