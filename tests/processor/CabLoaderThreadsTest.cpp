// The cabinets' and reverbs' convolution loader on real processors: one loader thread per processor pair,
// and two processors run on two audio threads at once while IRs load into both (the loader
// queue takes commands from one thread only, so the pairs must not share it).
#include <gtest/gtest.h>

#include "LoaderThreadCount.h"
#include "ProcessorTestSupport.h"
#include "dsp/reverb/LegacyReverbEngine.h"
#include "dsp/reverb/ReverbEngine.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace virn;

namespace
{

juce::File irFolder() { return juce::File("/usr/share/gx_head/sounds/amps"); }

std::vector<CabSim*> cabinetsOf(VirnProcessor& p)
{
    return { &p.cabSimA, &p.cabSimB, &p.getChainB()->cabSimA, &p.getChainB()->cabSimB };
}

void switchOn(VirnProcessor& p, const char* id) { test::setPlain(p, id, 1.0f); }

} // namespace

TEST(ProcessorCabLoader, OnePairRunsItsFourCabinetsOnOneLoaderThread)
{
    // Baseline: the loaders of the pair's four reverb engines, which keep queues of their own
    // (after a first one, so that helper threads started once per process are counted in).
    {
        dsp::ReverbEngine first;
    }
    const int idle = test::settledLoaderThreads();
    int reverbLoaders = 0;
    {
        dsp::ReverbEngine r1, r2;
        dsp::LegacyReverbEngine l1, l2;
        reverbLoaders = test::settledLoaderThreads() - idle;
    }
    ASSERT_GT(reverbLoaders, 0) << "loader threads cannot be told apart here";
    ASSERT_EQ(test::settledLoaderThreads(), idle);

    auto p = test::makePrepared(48000.0, 256);
    ASSERT_NE(p->getChainB(), nullptr);
    const auto* loader = &p->cabSimA.convolutionLoader();
    for (auto* cab : cabinetsOf(*p))
        EXPECT_EQ(&cab->convolutionLoader(), loader);
    // The reverb engines (and their replacement engines) load on the cabinets' loader too.
    EXPECT_EQ(test::settledLoaderThreads() - idle, 1);

    // Another processor may run on another audio thread: its cabinets load elsewhere.
    VirnProcessor q;
    for (auto* cab : cabinetsOf(q))
        EXPECT_NE(&cab->convolutionLoader(), loader);
    EXPECT_EQ(&q.cabSimB.convolutionLoader(), &q.getChainB()->cabSimA.convolutionLoader());
}

TEST(ProcessorCabLoader, TwoProcessorsOnTwoAudioThreadsTakeIrLoadsWhileTheyRun)
{
    const juce::File files[] = { irFolder().getChildFile("Mesa Boogie Mark V.wav"),
                                 irFolder().getChildFile("Marshall MG 15.wav"),
                                 irFolder().getChildFile("Engl Retro Tube.wav"),
                                 irFolder().getChildFile("Splawn Nitro.wav") };
    for (const auto& f : files)
        if (!f.existsAsFile())
            GTEST_SKIP() << "cab IR missing: " << f.getFullPathName();

    constexpr int block = 256;
    std::unique_ptr<VirnProcessor> rigs[2] = { test::makePrepared(48000.0, block), test::makePrepared(48000.0, block) };
    for (auto& p : rigs)
    {
        // Both chains with both cabinets, so that all four cabinets of a pair are heard.
        switchOn(*p, "dualOn");
        switchOn(*p, "cabBOn");
        switchOn(*p->getChainB(), "cabBOn");
    }
    test::pumpMessages(50);

    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 };
    std::atomic<long> blocksRun[2] { 0, 0 };
    auto audioThread = [&](int which) {
        auto& p = *rigs[which];
        juce::AudioBuffer<float> buffer(2, block), bufferB(2, block);
        juce::MidiBuffer midi;
        long n = 0;
        while (!stop.load())
        {
            for (int i = 0; i < block; ++i)
            {
                const float x = 0.3f * std::sin(float(n * block + i) * 0.05f * float(which + 1));
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            p.processBlock(buffer, midi);
            // Chain B runs inside chain A's block, on chain A's audio thread.
            bufferB.makeCopyOf(buffer, true);
            p.getChainB()->processBlock(bufferB, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    if (!std::isfinite(buffer.getSample(ch, i)))
                        nonFinite.fetch_add(1);
            blocksRun[which].store(++n);
            // About twice real time, so that the loader keeps up as it would in a host.
            std::this_thread::sleep_for(std::chrono::microseconds(2500));
        }
    };
    std::thread audio[2] = { std::thread(audioThread, 0), std::thread(audioThread, 1) };

    // The message thread loads IRs into every cabinet of both pairs, one after another, while
    // both audio threads take the hand-overs to their engines.
    for (int round = 0; round < 3; ++round)
        for (auto& p : rigs)
            for (int mic = 0; mic < 2; ++mic)
            {
                juce::String error;
                const auto& file = files[(round + mic) % 4];
                p->cabinets().loadCabIr(error, mic, file);
                EXPECT_EQ(error, "");
                p->cabinets().loadCabBIr(error, files[(round + mic + 1) % 4], mic);
                EXPECT_EQ(error, "");
                p->getChainB()->cabinets().loadCabIr(error, mic, files[(round + mic + 2) % 4]);
                EXPECT_EQ(error, "");
                p->getChainB()->cabinets().loadCabBIr(error, files[(round + mic + 3) % 4], mic);
                EXPECT_EQ(error, "");
                test::pumpMessages(20);
            }

    // The last IRs reach the engines: every hand-over ends and each mic's user IR engine
    // holds an IR as long as the finished IR of its last file.
    // Mic 2's IR is moved later by the auto-align lag, which lengthens what its engine holds.
    auto expectedSize = [](CabSim& cab, int mic) {
        juce::AudioBuffer<float> ir;
        if (!applyMicSettings(cab, mic, true, ir))
            return -1;
        const int lag = mic == 1 ? int(std::ceil(cab.alignMs.load() * cab.getSampleRate() / 1000.0)) : 0;
        return ir.getNumSamples() + std::max(lag, 0);
    };
    auto settled = [&] {
        for (auto& p : rigs)
            for (auto* cab : cabinetsOf(*p))
            {
                if (cab->isSwapping())
                    return false;
                for (int mic = 0; mic < 2; ++mic)
                {
                    const int want = expectedSize(*cab, mic);
                    auto& slot = cab->slot(2 + mic);
                    if (std::abs(slot.currentIrSize(0) - want) > 17 && std::abs(slot.currentIrSize(1) - want) > 17)
                        return false;
                }
            }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int calm = 0;
    // Calm for a second: a hand-over that a late job starts on a loaded machine shows up in it.
    while (calm < 20 && std::chrono::steady_clock::now() < deadline)
    {
        test::pumpMessages(50);
        calm = settled() ? calm + 1 : 0;
    }
    stop.store(true);
    for (auto& t : audio)
        t.join();

    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_GT(blocksRun[0].load(), 100);
    EXPECT_GT(blocksRun[1].load(), 100);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
        {
            auto* cab = cabinetsOf(*rigs[r])[(size_t)c];
            SCOPED_TRACE("processor " + std::to_string(r) + ", cabinet " + std::to_string(c));
            EXPECT_FALSE(cab->isSwapping());
            for (int mic = 0; mic < 2; ++mic)
            {
                auto& slot = cab->slot(2 + mic);
                EXPECT_NEAR(slot.currentIrSize(slot.activeEngine()), expectedSize(*cab, mic), 17)
                    << "mic " << mic + 1 << " of " << cab->getIrInfo(mic).path;
            }
        }
}
