// (Lives with the dsp tests because the engines and processor test programs replace the
// global allocator for their own allocation tests already.)
// Counts heap allocations and releases made by this thread while the flag is up: the
// cabinet's audio path must do neither, also while IRs and tones change on other threads.
#include "chain/ChainRenderer.h"
#include "engines/cab/CabSim.h"
#include "stages/cab/CabStage.h"
#include "tests/support/ChainTestParams.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

using virn::test::countedAllocations;
using virn::test::countedReleases;
using virn::test::countingHere;

namespace
{
// Writes a unit impulse at sample 4 plus a decaying sine whose pitch follows tilt, so the three
// files differ. An old file is deleted first because FileOutputStream appends to an existing one.
// The writer owns the stream and completes the file when it is destroyed on return, so the caller
// can load it straight away.
juce::File writeIr(const juce::File& file, int length, float tilt)
{
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> w(
        wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 24, {}, 0));
    juce::AudioBuffer<float> b(1, length);
    for (int i = 0; i < length; ++i)
        b.setSample(0, i, (i == 4 ? 1.0f : 0.0f) + 0.2f * std::exp(-i / 400.0f) * std::sin(i * tilt));
    w->writeFromAudioSampleBuffer(b, 0, length);
    return file;
}
} // namespace

TEST(CabAllocation, AudioPathNeitherAllocatesNorFrees)
{
    using namespace virn;
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("virn-cab-alloc");
    dir.createDirectory();
    constexpr int block = 128;
    test::ChainTestParams params;
    params.set("cabBOn", 1.0f);
    ChainRenderer chain(false);
    chain.bindParameters(params.resolver());
    CabSim cabA, cabB;
    CabStage stage(chain, cabA, cabB, params.resolver());
    CabMatch match;
    std::atomic<bool> toneChanged { false };
    stage.setCabMatch(&match, &toneChanged);
    juce::String error;
    cabA.loadIrFile(error, 0, writeIr(dir.getChildFile("a1.wav"), 6000, 0.2f));
    cabA.prepare(48000.0, block);
    cabB.prepare(48000.0, block);
    chain.prepare(48000.0, block);
    stage.prepare(48000.0, block);

    std::atomic<bool> done { false };
    std::atomic<long> blocks { 0 };
    // Changes thread: lets the audio thread play a stretch before going on.
    const auto letAudioPlay = [&blocks](long count) {
        // Counts from the current block: called at block 50 with 600, it waits for block 650. The
        // time limit keeps a stalled audio loop from hanging the later join().
        const long until = blocks.load() + count;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (blocks.load() < until && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::thread changes([&] {
        juce::String e;
        cabA.loadIrFile(e, 1, writeIr(dir.getChildFile("a2.wav"), 9000, 0.05f));
        MicTone tone;
        tone.distance = 3.0f;
        cabA.setMicTone(0, tone);
        cabB.setMicVoice(0, 5);
        // 600 blocks are 1.6 s of audio, so the swap of slot 0 below comes after a stretch played
        // with the first changes.
        letAudioPlay(600);
        cabA.loadIrFile(e, 0, writeIr(dir.getChildFile("a3.wav"), 3000, 0.4f));
        juce::AudioBuffer<float> irA, irB;
        if (applyMicSettings(cabA, 0, true, irA) && applyMicSettings(cabB, 0, true, irB))
            match.publish(analyseCabMatch(irA, irB, 48000.0));
        toneChanged = true;
        cabA.clearIr(1);
        done = true;
    });

    juce::AudioBuffer<float> host(2, block);
    std::vector<float> mono(block), second(block);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Runs until the changes are finished and 2000 blocks have played, so early changes are still
    // followed by plenty of audio. The 60 s limit is longer than the 30 s one in the changes
    // thread.
    while (std::chrono::steady_clock::now() < giveUp && (!done || blocks < 2000))
    {
        for (int i = 0; i < block; ++i)
            mono[(size_t)i] = 0.2f * std::sin(0.05f * (float)(blocks * block + i));
        // The flag is up only around the block set-up and process(); the test's own sleep and
        // bookkeeping stay uncounted.
        countingHere = true;
        ChainBlock b { chain, host };
        b.numSamples = block;
        b.mono = mono.data();
        b.second = second.data();
        stage.process(b);
        countingHere = false;
        ++blocks;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // EXPECT, not ASSERT: returning here would destroy a thread that is still joinable, which ends
    // the program.
    EXPECT_TRUE(done.load()) << "the changes did not finish while the audio played";
    changes.join();
    EXPECT_EQ(countedAllocations.load(), 0);
    EXPECT_EQ(countedReleases.load(), 0);
    // Shows that a tone rebuild really took place; without one, the zero counts above would say
    // little about changes during playback.
    EXPECT_GT(cabA.toneRebuilds.load(), 0);
    dir.deleteRecursively();
}
