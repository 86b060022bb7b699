// The board's audio path neither allocates nor frees: every pedal on, a reorder, a capture
// hand-over, a PLASMA voicing switch (its prepare runs on the audio thread) and switch-on resets.
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/ChainTestParams.h"
#include "tests/support/CountingAllocator.h"

#include "chain/ChainRenderer.h"
#include "stages/pedals/PedalBoard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;

// Setup, which may allocate, is finished first: four capture slots, the renderer and the board are
// prepared and a capture is loaded. A sine is then played block by block through the board while
// parameters, pedal order and voicing change between blocks. The counters are read only after the
// counted scope has closed.
TEST(PedalAllocation, TheBoardNeverAllocatesOnTheAudioThread)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    test::CaptureFolder folder;
    test::ChainTestParams params;
    ChainRenderer renderer(false);
    NamSlot slots[4];
    renderer.bindParameters(params.resolver());
    PedalBoard board(renderer, slots, params.resolver());
    for (auto& s : slots)
        s.prepare(rate, block);
    renderer.prepare(rate, block);
    board.prepare(rate, block);
    juce::String error;
    // Loaded before counting starts, so the model is still pending and its hand-over falls inside
    // the counted blocks.
    slots[2].loadCapture(error, test::writeLinearCapture(folder.dir, "pedal.nam", { 0.7f, 0.2f }));
    ASSERT_TRUE(error.isEmpty()) << error;

    juce::AudioBuffer<float> host(2, block);
    std::vector<float> x(block);
    double phase = 0.0;
    auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            // The phase carries over between blocks, so the sine has no jump at block edges.
            for (auto& v : x)
                v = 0.3f * (float)std::sin(phase += 2.0 * M_PI * 196.0 / rate);
            ChainBlock cb { renderer, host };
            cb.numSamples = block;
            cb.mono = x.data();
            cb.swapAllowed = true;
            board.process(cb);
        }
    };

    test::countedAllocations = 0;
    test::countedReleases = 0;
    {
        test::CountAllocations counting;
        for (const char* id : { "hzOn", "ncOn", "ncClassic", "puOn", "fzOn", "pcap3On", "ptOn" })
            params.set(id, 1.0f);
        params.set("hzSquash", 0.4f);
        // 40 blocks of 128 samples are about 107 ms, longer than a whole reorder (10 ms out, 20 ms
        // silent, 40 ms in).
        play(40);
        board.requestedPedalOrder.store(pedalOrderWord::pack({ 12, 2, 1, 0, 9, 3, 4, 5, 6, 7, 8, 10, 11 }));
        board.legacyFuzz.store(true);
        board.followRigValues(false);
        play(40);
        params.set("fzOn", 0.0f);
        params.set("syOn", 1.0f); // SINGULARITY switched on from silence takes the fuzz position
        play(40);
        params.set("puOn", 0.0f);
        // 10 blocks are about 27 ms, enough for the 15 ms fade to reach 0 before the pedal is
        // switched on again.
        play(10);
        params.set("puOn", 1.0f);
        play(10);
    }
    // Shows that the hand-over really happened, as zero counts would prove nothing about it
    // otherwise.
    EXPECT_FALSE(slots[2].swapPending.load());
    EXPECT_EQ(test::countedAllocations.load(), 0);
    EXPECT_EQ(test::countedReleases.load(), 0);
}
