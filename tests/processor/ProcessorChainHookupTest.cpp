// The chain renderer inside the real processor: a fault mid-chain and a swap that never
// completes, as the host and the event log see them.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "processor/CabLogger.h"
#include "tests/support/AmpCaptureFiles.h"

#include <limits>

namespace virn
{
namespace
{
struct NanAtBlock final : ChainStage
{
    int blocks = 0, at = 0;
    void process(ChainBlock& b) override
    {
        if (blocks++ == at)
            b.mono[b.numSamples / 2] = std::numeric_limits<float>::quiet_NaN();
    }
};

// A prepared chain whose events stay in memory: the cab logger would move them into its file
// whenever the message loop runs once its second is up.
std::unique_ptr<VirnProcessor> preparedKeepingEvents(double rate, int block)
{
    auto p = test::makePrepared(rate, block);
    test::probe(*p).cabLogger().reset();
    return p;
}

int countEvents(const VirnProcessor& p, const juce::String& start)
{
    int n = 0;
    for (const auto& line : p.getEvents())
        n += line.fromFirstOccurrenceOf("|EVENT ", false, false).startsWith(start) || line.contains(start);
    return n;
}

// Plays n blocks of a steady tone and returns the largest magnitude of each block.
std::vector<float> play(VirnProcessor& p, int blocks, int block = 256)
{
    std::vector<float> peaks;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample(c, i, 0.3f * std::sin(0.05f * float(b * block + i)));
        p.processBlock(buffer, midi);
        peaks.push_back(buffer.getMagnitude(0, 0, block));
    }
    return peaks;
}
} // namespace

TEST(ProcessorChainHookup, NanMidChainIsLoggedOnceAndTheOutputFadesOutAndBackIn)
{
    auto p = preparedKeepingEvents(48000.0, 256);
    test::neutraliseRigTrims(*p);
    test::setPlain(*p, "slOn", 0.0f); // the levels compared are the chain's own, without the reverb
    NanAtBlock amp;
    amp.at = 100;
    test::probe(*p).renderer().setStage(ChainPlace::amp, &amp);
    const auto peaks = play(*p, 100 + 4);
    test::deliverAudioThreadWork(*p);
    test::probe(*p).renderer().setStage(ChainPlace::amp, nullptr); // the re-prepare must not see the probe again

    EXPECT_EQ(countEvents(*p, "safety reset: non-finite audio"), 1);
    EXPECT_EQ(test::probe(*p).renderer().safetyResetCount.load(), 1);
    EXPECT_GT(peaks[99], 0.2f);
    EXPECT_LT(peaks[103], 0.05f) << "faded out after the fault";
    const auto after = play(*p, 80);
    EXPECT_GT(after.back(), 0.2f) << "and back in";
    EXPECT_EQ(countEvents(*p, "safety reset: non-finite audio"), 1);
}

TEST(ProcessorChainHookup, SwapThatNeverCompletesDropsOutOnceAndIsLogged)
{
    auto p = preparedKeepingEvents(48000.0, 256);
    test::setPlain(*p, "slOn", 0.0f); // the levels compared are the chain's own, without the reverb
    play(*p, 40);
    // A swap that never completes: the slot says a model waits, and its lock stays taken, so
    // no hand-over (the amp stage's or the slot's own) ever gets it.
    p->ampSlot.busyLock.enter();
    p->ampSlot.swapPending.store(true);
    const auto peaks = play(*p, int(6.0 * 48000.0 / 256));
    p->ampSlot.busyLock.exit();
    test::deliverAudioThreadWork(*p);

    int silentBlocks = 0, dropouts = 0;
    bool silent = false;
    for (float peak : peaks)
    {
        const bool s = peak < 1e-4f;
        silentBlocks += s;
        dropouts += s && !silent;
        silent = s;
    }
    EXPECT_EQ(dropouts, 1) << "no endless fade loop";
    EXPECT_NEAR(silentBlocks * 256, int(1.5 * 48000.0), 3 * 256);
    EXPECT_EQ(test::probe(*p).renderer().fade.stuckCount(), 1);
    EXPECT_EQ(countEvents(*p, "chain fade: a capture swap did not complete"), 1);
    EXPECT_GT(peaks.back(), 0.2f);
    p->ampSlot.swapPending.store(false);
}

// A capture far too loud for the chain trips the output's runaway guard every block; the
// capture chosen after it must play at its own level, not at one the chain learnt meanwhile.
TEST(ProcessorChainHookup, CaptureAfterAnOutputRunawayPlaysAtItsOwnLevel)
{
    test::CaptureFolder folder;
    const auto runaway = test::writeLinearCapture(folder.dir, "runaway.nam", { 1000.0f });
    const auto normal = test::writeLinearCapture(folder.dir, "normal.nam", { 0.4f, 0.1f });
    const auto load = [](VirnProcessor& p, const juce::File& file) {
        juce::String error, result;
        p.ampSlot.loadCapture(error, file);
        p.captures().onAmpCaptureLoaded(result, file, error, true);
        ASSERT_TRUE(result.isEmpty()) << result;
    };
    const auto secondPeaks = [](VirnProcessor& p, int seconds) {
        std::vector<float> peaks;
        for (int s = 0; s < seconds; ++s)
        {
            const auto blocks = play(p, 48000 / 256);
            peaks.push_back(*std::max_element(blocks.begin(), blocks.end()));
        }
        return peaks;
    };

    auto fresh = test::makePrepared(48000.0, 256);
    load(*fresh, normal);
    const auto reference = secondPeaks(*fresh, 4);

    auto p = test::makePrepared(48000.0, 256);
    load(*p, runaway);
    secondPeaks(*p, 1);
    ASSERT_GT(test::probe(*p).renderer().safetyResetCount.load(), 0) << "the guard tripped";
    load(*p, normal);
    const auto after = secondPeaks(*p, 4);
    ASSERT_EQ(p->captures().ampCaptureView().path, normal.getFullPathName());
    ASSERT_GT(reference[3], 0.01f);
    EXPECT_NEAR(20.0f * std::log10(after[3] / reference[3]), 0.0f, 1.0f) << after[3] << " against " << reference[3];
}

} // namespace virn
