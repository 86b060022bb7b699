// Counts heap allocations made by this thread while the flag is up: the render path must
// allocate nothing once prepareToPlay has sized everything.
#include "chain/ChainRenderer.h"
#include "processor/VirnProcessor.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/ChainTestParams.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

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
