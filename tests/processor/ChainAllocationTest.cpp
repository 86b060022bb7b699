// Counts heap allocations made by this thread while the flag is up: the render path must
// allocate nothing once prepareToPlay has sized everything.
#include "chain/ChainRenderer.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/AudioThreadPlayer.h"
#include "tests/support/ChainTestParams.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/TempUserFolder.h"
#include "tests/support/TestWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <numeric>
#include <string_view>
#include <tuple>
#include <vector>

using virn::test::CountAllocations;
using virn::test::countedAllocations;

namespace
{
struct NanOnce final : virn::ChainStage
{
    int blocks = 0;
    void process(virn::ChainBlock& b) override
    {
        if (++blocks == 700)
            b.mono[0] = std::numeric_limits<float>::quiet_NaN();
    }
};

struct Host final : virn::ChainHost
{
    int events = 0;
    void postSafetyReset() noexcept override { ++events; }
};
} // namespace

TEST(ChainAllocation, TheCounterSeesAnAllocation)
{
    const long before = countedAllocations.load();
    {
        CountAllocations counting;
        auto* volatile p = new int(1);
        delete p;
    }
    EXPECT_EQ(countedAllocations.load() - before, 1);
}

TEST(ChainAllocation, TenSecondsOfRenderingAllocateNothingAfterPrepare)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    virn::test::ChainTestParams params;
    virn::ChainRenderer chain(false);
    Host host;
    NanOnce amp;
    chain.bindParameters(params.resolver());
    chain.setHost(&host);
    chain.setStage(virn::ChainPlace::amp, &amp);
    chain.prepare(rate, block);

    juce::AudioBuffer<float> stereo(2, block), mono(1, block);
    const int blocks = static_cast<int>(10.0 * rate / block);
    long seen = 0;
    {
        // Every switch of the frame changes at least once while the counter runs.
        const char* toggles[] = { "gateOn", "gateTrack", "eqOn",   "pkOn",   "teqOn",   "dbOn", "tlOn",
                                  "slOn",   "vlOn",      "keysOn", "stereo", "tunerOn", "ampOn" };
        const long before = countedAllocations.load();
        CountAllocations counting;
        for (int b = 0; b < blocks; ++b)
        {
            if (b % 50 == 0)
            {
                const char* id = toggles[(b / 50) % std::size(toggles)];
                params.set(id, params.get(id) > 0.5f ? 0.0f : 1.0f);
            }
            if (b == 300)
                params.set("transpose", -12.0f);
            if (b == 400)
                chain.rig.lrTrimDb = 6.0f;
            if (b % 400 == 0)
                chain.requestFade();
            auto& buf = (b / 100) % 3 == 2 ? mono : stereo;
            for (int c = 0; c < buf.getNumChannels(); ++c)
                for (int i = 0; i < block; ++i)
                    buf.setSample(c, i, 0.3f * std::sin(0.01f * static_cast<float>(b * block + i)));
            chain.render(buf, 0, block, buf.getNumChannels(), buf.getNumChannels());
        }
        seen = countedAllocations.load() - before;
    }
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(chain.safetyResetCount.load(), 1) << "the NaN path ran too";
}

TEST(ChainAllocation, TenSecondsThroughTheProcessorAllocateNothingAfterPrepare)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    virn::VirnProcessor processor(false);
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    long seen = 0;
    {
        const long before = countedAllocations.load();
        CountAllocations counting;
        for (int b = 0; b < static_cast<int>(10.0 * rate / block); ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(c, i, 0.3f * std::sin(0.01f * static_cast<float>(b * block + i)));
            if (b % 500 == 0)
                processor.raiseChainFade();
            // A host's bypass now and then, with its crossfades both ways.
            if (b % 300 >= 200)
                processor.processBlockBypassed(buffer, midi);
            else
                processor.processBlock(buffer, midi);
        }
        seen = countedAllocations.load() - before;
    }
    EXPECT_EQ(seen, 0);
}

// The reverb holds its shimmer sections only once the shimmer asks for them. Switched on while
// the audio runs, they are built where the switch arrives (the message thread's parameter push)
// and taken over by the next block, which allocates nothing.
TEST(ChainAllocation, ShimmerSwitchedOnLaterGetsItsSectionsOffTheAudioThread)
{
    using virn::dsp::ReverbEngine;
    auto p = virn::test::makePrepared(48000.0, 256);
    auto probe = virn::test::probe(*p);
    virn::test::setPlain(*p, "slShimOn", 0.0f);
    virn::test::pumpMessages(30);
    auto& current = probe.reverbEngine();
    auto& legacy = probe.legacyReverbEngine().voice();
    const auto before = current.sectionsInPlace();
    EXPECT_NE(before, ReverbEngine::sectionsOfVoicing(ReverbEngine::Voicing::current)) << "not every section";
    EXPECT_EQ(legacy.sectionsInPlace() & ReverbEngine::sectionsForStyle(6, ReverbEngine::Voicing::legacy), 0u);

    virn::test::setPlain(*p, "slOn", 1.0f);
    virn::test::setPlain(*p, "slMix", 0.5f);
    p->setShimStyle(6);
    virn::test::setPlain(*p, "slShimOn", 1.0f);
    virn::test::pumpMessages(50);

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    long seen = 0;
    {
        const long start = countedAllocations.load();
        CountAllocations counting;
        for (int b = 0; b < 200; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(c, i, 0.3f * std::sin(0.01f * static_cast<float>(b * 256 + i)));
            p->processBlock(buffer, midi);
        }
        seen = countedAllocations.load() - start;
    }
    const auto styleSix = ReverbEngine::sectionsForStyle(6, ReverbEngine::Voicing::current);
    EXPECT_EQ(current.sectionsInPlace(), before | styleSix);
    EXPECT_EQ(seen, 0);
    // The legacy engine, which this rig does not play, was handed nothing: its first block
    // takes nothing in.
    float* channels[] = { buffer.getWritePointer(0), buffer.getWritePointer(1) };
    legacy.processBlock(channels, 2, 256, virn::dsp::ReverbSettings {});
    EXPECT_EQ(legacy.sectionsInPlace(), 0u);
}

// The capture amp on the audio thread: playing a capture, and taking a new one over while the
// audio runs, allocate nothing (the capture itself is built on this thread, uncounted).
TEST(ChainAllocation, CaptureAmpPlaysAndChangesCapturesWithoutAllocating)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    virn::test::CaptureFolder folder;
    virn::VirnProcessor processor(false);
    const auto load = [&](const juce::String& name, std::vector<float> taps) {
        juce::String error, result;
        const auto file = virn::test::writeLinearCapture(folder.dir, name, taps);
        processor.ampSlot.loadCapture(error, file);
        processor.captures().onAmpCaptureLoaded(result, file, error, true);
        ASSERT_TRUE(result.isEmpty()) << result;
    };
    load("first amp.nam", { 0.5f, 0.25f });
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    long seen = 0;
    int generationBefore = 0;
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
        {
            generationBefore = processor.ampSlot.generation;
            load("second amp.nam", { 0.8f });
        }
        const long before = virn::test::countedAllocations.load();
        {
            CountAllocations counting;
            for (int b = 0; b < static_cast<int>(2.0 * rate / block); ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample(c, i, 0.3f * std::sin(0.01f * static_cast<float>(b * block + i)));
                processor.processBlock(buffer, midi);
            }
        }
        seen += virn::test::countedAllocations.load() - before;
    }
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(processor.ampStage->ampModelInForce(), 3);
    EXPECT_GT(processor.ampSlot.generation, generationBefore) << "the second capture was taken over";
    processor.ampSlot.freeRetired();
}

namespace
{
// No capture waits to be taken over in a chain that plays (chain B waits while the rig is single).
bool slotsSettled(virn::VirnProcessor& p)
{
    const bool dual = virn::test::plain(p, "dualOn") > 0.5f;
    for (auto* chain : { &p, dual ? p.getChainB() : nullptr })
        if (chain != nullptr)
        {
            if (chain->ampSlot.swapPending.load())
                return false;
            for (auto* slots : { &chain->pedalSlots, &chain->builtinAmpSlots })
                for (auto& slot : *slots)
                    if (slot.swapPending.load())
                        return false;
        }
    return true;
}
} // namespace

// Stepping through the factory rigs on stage, with the audio running on a thread of its own as a
// sound card's does: whatever a rig switches on (delays, reverbs and their shimmer, choruses,
// the looper, a second chain, pedal and amp captures) is built where the rig arrives, on the
// message thread or the loader's, so no block of the switch or of the new rig allocates or frees.
// At the captures' own rate and at two the rate converters serve.
TEST(ChainAllocation, EveryFactoryRigTakenOverWhileTheAudioRunsAllocatesNothing)
{
    constexpr int block = 128;
    virn::test::TempUserFolder user;
    const auto& rigs = virn::factoryRigs();
    std::vector<int> everyRig(rigs.size());
    std::iota(everyRig.begin(), everyRig.end(), 0);
    // What a rig brings to the switch: its kind, its captures, a second chain, a base list, and
    // the delay and reverb rows it starts from.
    const auto family = [&rigs](int i) {
        const auto& rig = rigs[size_t(i)];
        const bool dual = std::any_of(rig.params.begin(), rig.params.end(), [](const virn::FactoryParam& p) {
            return std::string_view(p.id) == "dualOn" && p.value > 0.5f;
        });
        return std::tuple { virn::factoryRigCategory(i),
                            rig.captureFile != nullptr,
                            rig.pedalCaptureFile != nullptr,
                            dual,
                            rig.baseParams != nullptr,
                            rig.timeLabPreset,
                            rig.spaceLabPreset };
    };
    for (const double rate : virn::test::walk({ 48000.0, 96000.0, 44100.0 }, virn::test::atCaptureRate))
    {
        SCOPED_TRACE(rate);
        auto p = virn::test::makePrepared(rate, block);
        auto fade = virn::test::probe(*p);
        // Blocks played since the chain's fade last stood below open, and blocks that ended below it.
        std::atomic<long> openSince { 0 }, closedBlocks { 0 };
        const long note = long(rate / 4.0);
        const virn::test::AudioThreadPlayer audio(
            *p, block,
            [&](long n, juce::AudioBuffer<float>& buffer) {
                // A plucked two-note figure, a note every quarter second, so gates open and close
                // and the delays and reverbs have something to carry.
                for (int i = 0; i < block; ++i)
                {
                    const long s = n * block + i;
                    const double t = double(s % note) / rate;
                    const double f = (s / note) % 2 == 0 ? 110.0 : 164.8;
                    const float x = float(0.25 * std::exp(-6.0 * t) * std::sin(6.283185307179586 * f * t));
                    buffer.setSample(0, i, x);
                    buffer.setSample(1, i, x);
                }
            },
            [&](const juce::AudioBuffer<float>&) {
                const bool open = fade.chainFadeGain() >= 1.0f && !fade.chainFadeHold();
                openSince.store(open ? openSince.load() + 1 : 0);
                if (!open)
                    closedBlocks.fetch_add(1);
            });

        const long settle = long(0.5 * rate / block);
        for (const int i : virn::test::walk(everyRig, family))
        {
            SCOPED_TRACE(rigs[size_t(i)].name);
            const long callsBefore = audio.heapCalls(), closedBefore = closedBlocks.load();
            p->rigs().loadFactoryRig(i);
            const long loaded = audio.blocks();
            ASSERT_TRUE(virn::test::pumpUntil(
                [&] {
                    return !p->rigs().rigFilesPending() && slotsSettled(*p) && audio.blocks() > loaded + 2 * settle
                           && openSince.load() > settle;
                },
                60000))
                << "the rig never settled";
            EXPECT_GT(closedBlocks.load() - closedBefore, 0) << "the switch faded the chain";
            EXPECT_EQ(audio.heapCalls() - callsBefore, 0) << "heap calls on the audio thread";
        }
    }
}
