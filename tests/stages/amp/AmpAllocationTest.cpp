// Every amp path, its switches and its knob moves run without a heap allocation or release on
// the audio thread.
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/ChainTestParams.h"
#include "tests/support/CountingAllocator.h"

#include "chain/ChainRenderer.h"
#include "engines/capture/NamSlot.h"
#include "stages/amp/AmpStage.h"
#include "stages/amp/VirivuBxUltra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;
using virn::test::countedAllocations;
using virn::test::countedReleases;
using virn::test::countingHere;

// Warms the stage up, clears the counters, then changes one setting at a time and plays on. The
// counters are read once at the end, so they cover the whole sequence of moves.
TEST(AmpAllocation, EveryAmpPathPlaysWithoutTheHeap)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    test::ChainTestParams params;
    params.set("ampModel", 0.0f);
    ChainRenderer renderer(false);
    renderer.bindParameters(params.resolver());
    NamSlot capture, factory[4];
    // The stage is handed references to this and to the slots, so they are declared before it and
    // outlive it.
    std::atomic<int32_t> fullRig { -1 };
    AmpStage stage(renderer, capture, factory, fullRig, params.resolver());
    // Only factory slots 1 and 3 are prepared and loaded; 0 and 2 reach the stage empty.
    for (auto* slot : { &capture, &factory[1], &factory[3] })
        slot->prepare(rate, block);
    renderer.prepare(rate, block);
    stage.prepare(rate, block);
    test::CaptureFolder folder;
    juce::String error;
    const auto file = test::writeLinearCapture(folder.dir, "unity.nam", { 0.9f, 0.1f });
    for (auto* slot : { &capture, &factory[1], &factory[3] })
    {
        slot->loadCapture(error, file);
        ASSERT_TRUE(error.isEmpty()) << error;
    }

    juce::AudioBuffer<float> host(2, block);
    std::vector<float> mono(block);
    // Runs on across play() calls so the sine keeps its phase: block 1 starts at sample 128, where
    // block 0 left off. A step of 0.03 per sample is about 229 Hz at 48 kHz.
    long blocks = 0;
    auto play = [&](int count) {
        for (int n = 0; n < count; ++n, ++blocks)
        {
            // Refilled for every block because the stage writes its output over the input.
            for (int i = 0; i < block; ++i)
                mono[(size_t)i] = 0.3f * std::sin(0.03f * (float)(blocks * block + i));
            // Raised only around the block set-up and the processing, which leaves parameter
            // changes and signal generation outside the counted stretch.
            countingHere = true;
            ChainBlock b { renderer, host };
            b.numSamples = block;
            b.mono = mono.data();
            b.swapAllowed = true;
            stage.process(b);
            countingHere = false;
        }
    };
    play(20); // the hand-overs of the loaded models
    // Cleared after the warm-up, so that what the first hand-overs do is not held against the
    // moves below.
    countedAllocations = 0;
    countedReleases = 0;
    // Voicing at each oversampling, a factory capture, VIRIVU BX's channels and tone section,
    // the capture amp, with BRIGHT, tone knobs and the load moving in between.
    const std::pair<const char*, float> moves[] = {
        { "oversample", 0.0f }, { "oversample", 2.0f }, { "ampBright", 1.0f }, { "ampModel", 1.0f },
        { "ampBass", 9.0f },    { "ampModel", 4.0f },   { "qbChannel", 0.0f }, { "qbEqOn", 1.0f },
        { "qbEq4", 6.0f },      { "qbFreq", 4.0f },     { "qbChannel", 1.0f }, { "ampModel", 3.0f },
        { "ampGain", 9.0f },    { "ampModel", 2.0f },   { "ampOn", 0.0f },     { "ampOn", 1.0f },
    };
    for (const auto& [id, value] : moves)
    {
        // Settings add up, as nothing is reset between moves. The qb entries therefore sit between
        // ampModel 4 and ampModel 3, where they act on VIRIVU BX.
        params.set(id, value);
        // 40 blocks are 5120 samples, about 107 ms. An amp switch takes 20 ms down, 15 ms silent
        // and 20 ms up, so it completes before the next move.
        play(40);
    }
    EXPECT_EQ(countedAllocations.load(), 0);
    // Checked separately because dropping an old model on the audio thread would release memory
    // without allocating any.
    EXPECT_EQ(countedReleases.load(), 0);
}

// ROVAVURAD waiting for its models, its captures (one, a blend, an idle flush, a channel change) and
// the ULTRA switches after the cab, all off the heap.
TEST(AmpAllocation, RovavuradAndUltraPlayWithoutTheHeap)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    test::ChainTestParams params;
    params.set("ampModel", 4.0f);
    ChainRenderer renderer(false);
    renderer.bindParameters(params.resolver());
    NamSlot capture, factory[4];
    RovavuradModels models;
    std::atomic<int> count { 0 };
    std::atomic<int32_t> fullRig { -1 };
    // Well above the 0.0005 at which the ULTRA switches begin to act, so they are fully in rather
    // than held off as on a silent chain.
    std::atomic<float> meter { 0.1f };
    AmpStage stage(renderer, capture, factory, fullRig, params.resolver());
    stage.setRovavurad(&models, &count);
    VirivuBxUltra ultra(renderer, stage, params.resolver());
    ultra.setOutputMeter(&meter);
    // Prepares every slot, although only channels 2 and 3 receive models later.
    for (auto& c : models.slots)
        for (auto& s : c)
            s.prepare(rate, block);
    renderer.prepare(rate, block);
    stage.prepare(rate, block);
    ultra.prepare(rate, block);
    renderer.fade.gainValue() = 1.0f;

    juce::AudioBuffer<float> host(2, block);
    std::vector<float> mono(block), second(block);
    long blocks = 0;
    auto play = [&](int n) {
        for (int k = 0; k < n; ++k, ++blocks)
        {
            for (int i = 0; i < block; ++i)
                mono[(size_t)i] = second[(size_t)i] = 0.3f * std::sin(0.03f * (float)(blocks * block + i));
            countingHere = true;
            ChainBlock b { renderer, host };
            b.numSamples = block;
            b.mono = mono.data();
            b.second = second.data();
            // Flips every 50 blocks: 0 to 49 mono, 50 to 99 stereo, and so on. Each move plays 60
            // blocks, so it always meets at least one flip.
            b.stereo = (blocks / 50) % 2 == 1;
            b.swapAllowed = true;
            stage.process(b);
            // Runs second on the same buffers, since ULTRA shapes what the amp stage has produced.
            ultra.process(b);
            countingHere = false;
        }
    };
    // No model is loaded yet, so this plays the amp chosen by ampModel.
    play(10);
    // The models arrive while the chosen amp plays; the hand-over happens on the audio thread.
    test::CaptureFolder folder;
    for (const int channel : { 2, 3 })
        for (const int slot : RovavuradModels::slotOfStep)
        {
            juce::String error;
            models.slots[channel][slot].loadCapture(
                error, test::writeLinearCapture(folder.dir, "r" + juce::String(channel) + juce::String(slot) + ".nam",
                                                { 0.5f, 0.2f }));
            ASSERT_TRUE(error.isEmpty()) << error;
            // The loaded flag and the count are raised only after the load has succeeded, so the
            // stage is not told of a model that failed to load.
            models.loaded[channel][slot].store(true);
            count.fetch_add(1);
        }
    // No blocks are played between the loading and this reset, so taking over the new models falls
    // within the counted stretch.
    countedAllocations = 0;
    countedReleases = 0;
    const std::pair<const char*, float> moves[] = {
        { "qbUltraLo", 1.0f }, { "qbUltraHi", 1.0f }, { "anOn", 1.0f },      { "anChannel", 1.0f },
        { "ampGain", 3.75f },  { "ampGain", 6.2f },   { "ampBright", 1.0f }, { "anChannel", 2.0f },
        { "ampGain", 0.4f },   { "ampTreble", 8.0f }, { "anOn", 0.0f },      { "qbUltraLo", 0.0f },
    };
    for (const auto& [id, value] : moves)
    {
        params.set(id, value);
        // 60 blocks last 160 ms, enough for a full 55 ms channel switch and some settled playing
        // after it.
        play(60);
    }
    EXPECT_EQ(countedAllocations.load(), 0);
    EXPECT_EQ(countedReleases.load(), 0);
}
