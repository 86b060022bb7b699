#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

#include <cmath>
#include <optional>
#include <vector>

namespace virn
{
namespace
{

// A host's play head whose position the test sets block by block.
struct HostHead final : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

// A host transport driven block by block: position, play state and tempo.
struct Transport
{
    PlayHeadFollower follower;
    std::atomic<double> tempo { 120.0 };
    std::atomic<double> ppq { 0.0 };
    std::atomic<bool> playing { false };
    double rate = 48000.0;
    bool chainB = false;
    int resets = 0;

    bool block(std::optional<int64_t> time, bool isPlaying, int n, std::optional<double> bpm = std::nullopt)
    {
        juce::AudioPlayHead::PositionInfo info;
        if (time)
            info.setTimeInSamples(*time);
        info.setIsPlaying(isPlaying);
        info.setPpqPosition(time ? double(*time) / rate * 2.0 : 0.0);
        if (bpm)
            info.setBpm(*bpm);
        const bool reset = follower.follow(info, n, rate, chainB, { tempo, ppq, playing });
        resets += reset ? 1 : 0;
        return reset;
    }
};

TEST(PlayHeadFollower, TempoOutsideTheOpenRangeIsIgnored)
{
    struct Case
    {
        std::optional<double> bpm;
        double expected;
    };
    const Case cases[] = {
        { 20.0, 120.0 }, { 400.0, 120.0 }, { 20.001, 20.001 }, { 399.9, 399.9 }, { std::nullopt, 120.0 }
    };
    for (const auto& c : cases)
    {
        Transport t;
        t.block(0, false, 512, c.bpm);
        EXPECT_EQ(t.tempo.load(), c.expected);
    }
}

TEST(PlayHeadFollower, StartResetsOnceThenTheCooldownHolds)
{
    Transport t;
    const int n = 512;
    int64_t pos = 0;
    EXPECT_FALSE(t.block(pos, false, n));
    EXPECT_TRUE(t.block(pos, true, n)) << "first playing block resets";
    pos += n;
    EXPECT_TRUE(t.playing.load());
    // Play 0.25 s, stop for 0.25 s, start again: within one second of the reset, no new reset.
    for (int i = 0; i < 23; ++i, pos += n)
        EXPECT_FALSE(t.block(pos, true, n));
    for (int i = 0; i < 24; ++i)
        t.block(pos, false, n);
    EXPECT_FALSE(t.block(pos, true, n));
    // Stop for another 1.5 s of audio and start: resets again.
    for (int i = 0; i < 141; ++i)
        t.block(pos, false, n);
    EXPECT_TRUE(t.block(pos, true, n));
    EXPECT_EQ(t.resets, 2);
}

TEST(PlayHeadFollower, ASingleBlockOutOfLineIsNoJump)
{
    Transport t;
    const int n = 512;
    int64_t pos = 0;
    t.block(pos, true, n);
    for (int i = 0; i < 200; ++i)
    {
        pos += n;
        // One block repeats its position; an odd block reports far away.
        const int64_t reported = (i == 50) ? pos - n : (i == 120 ? pos + 100000 : pos);
        EXPECT_FALSE(t.block(reported, true, n)) << "block " << i;
    }
    EXPECT_EQ(t.resets, 1);
}

TEST(PlayHeadFollower, ALocateNeedsSixBlocksAndATenthOfASecond)
{
    struct Case
    {
        int block;
        int resetInBlock; // counted from 1 on the new timeline
    };
    for (const auto c : { Case { 512, 10 }, Case { 2048, 6 } })
    {
        Transport t;
        int64_t pos = 0;
        t.block(pos, true, c.block);
        // Play 2 s (past the cooldown), then locate far ahead.
        for (int i = 0; i < 96000 / c.block; ++i)
        {
            pos += c.block;
            t.block(pos, true, c.block);
        }
        pos = 10 * 48000;
        int resetAt = -1;
        for (int k = 1; k <= 20; ++k, pos += c.block)
            if (t.block(pos, true, c.block))
            {
                resetAt = k;
                break;
            }
        EXPECT_EQ(resetAt, c.resetInBlock) << "block " << c.block;
    }
}

TEST(PlayHeadFollower, ALoopedRegionStopsResettingAfterThreeWraps)
{
    Transport t;
    const int n = 512;
    const int64_t loopLength = 72000; // 1.5 s
    int64_t pos = 0;
    std::vector<int> resetBlocks;
    for (int i = 0; i < 48000 * 12 / n; ++i)
    {
        if (t.block(pos, true, n))
            resetBlocks.push_back(i);
        pos += n;
        if (pos >= loopLength)
            pos -= loopLength;
    }
    EXPECT_EQ(resetBlocks.size(), 4u) << "the start and the first three wraps";
    EXPECT_TRUE(t.follower.jumpLatch);
    // Stopping clears the latch.
    t.block(pos, false, n);
    EXPECT_FALSE(t.follower.jumpLatch);
}

TEST(PlayHeadFollower, ChainBPublishesButNeverResets)
{
    Transport t;
    t.chainB = true;
    EXPECT_FALSE(t.block(0, true, 512, 140.0));
    EXPECT_EQ(t.tempo.load(), 140.0);
    EXPECT_TRUE(t.playing.load());
}

TEST(PlayHeadFollower, WithoutSampleTimeOnlyStartsReset)
{
    Transport t;
    EXPECT_TRUE(t.block(std::nullopt, true, 512));
    EXPECT_EQ(t.follower.expectedPosition, -1);
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE(t.block(std::nullopt, true, 512));
    t.block(std::nullopt, false, 512);
    for (int i = 0; i < 100; ++i)
        t.block(std::nullopt, false, 512);
    EXPECT_TRUE(t.block(std::nullopt, true, 512));
}

// A host that sends a position that is no number (a broken project, a transport being built)
// must not reach the beat clocks: the metronome's step from it indexed its groove at a negative
// step and then stayed lost after the host stopped. Such a position is not published and the
// transport counts as stopped, as when the host sends none.
TEST(PlayHeadFollower, APositionThatIsNoNumberIsIgnored)
{
    for (const double bad : { std::nan(""), HUGE_VAL, -HUGE_VAL })
    {
        PlayHeadFollower follower;
        std::atomic<double> tempo { 120.0 }, ppq { 0.0 };
        std::atomic<bool> playing { false };
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying(true);
        info.setTimeInSamples(0);
        info.setPpqPosition(3.5);
        follower.follow(info, 512, 48000.0, false, { tempo, ppq, playing });
        info.setTimeInSamples(512);
        info.setPpqPosition(bad);
        follower.follow(info, 512, 48000.0, false, { tempo, ppq, playing });
        EXPECT_EQ(ppq.load(), 3.5) << bad;
        EXPECT_FALSE(playing.load()) << bad;
    }

    HostHead head;
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto p = test::makePrepared(rate, block);
    p->setPlayHead(&head);
    test::playUntilOpen(*p, block);
    test::setPlain(*p, "mtOn", 1.0f);
    test::setPlain(*p, "mtGroove", 5.0f); // "Shuffle": twelve steps, three a beat
    test::setPlain(*p, "mtVol", 0.0f);
    test::pumpMessages();

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    head.info.setBpm(120.0);
    head.info.setIsPlaying(true);
    for (int i = 0; i < 50; ++i)
    {
        head.info.setTimeInSamples(int64_t(i) * block);
        head.info.setPpqPosition(std::nan(""));
        buffer.clear();
        p->processBlock(buffer, midi);
    }
    // Stopped, the metronome plays on at its own pace: every beat (half a second) has its hits.
    head.info.setIsPlaying(false);
    const int beatSamples = int(rate / 2.0);
    std::vector<float> beatPeaks;
    float peak = 0.0f;
    int inBeat = 0;
    for (int done = 0; done < 6 * beatSamples; done += block)
    {
        buffer.clear();
        p->processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
        {
            const float x = buffer.getSample(0, i);
            ASSERT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::abs(x));
            if (++inBeat == beatSamples)
            {
                beatPeaks.push_back(peak);
                peak = 0.0f;
                inBeat = 0;
            }
        }
    }
    for (size_t beat = 0; beat < beatPeaks.size(); ++beat)
        EXPECT_GT(beatPeaks[beat], 0.01f) << "beat " << beat << " of the stopped metronome is silent";
    p->setPlayHead(nullptr);
}

// The processor runs the follower from the host's play head and resets both chains' fades.
TEST(PlayHeadFollower, ProcessorResetsOnATransportStart)
{
    HostHead head;

    auto p = test::makePrepared(48000.0, 256);
    p->setPlayHead(&head);
    test::playUntilOpen(*p, 256);
    head.info.setBpm(98.0);
    head.info.setTimeInSamples(0);
    head.info.setPpqPosition(0.0);
    head.info.setIsPlaying(true);
    test::probe(*p->getChainB()).chainFadeRequest().store(false);

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    p->processBlock(buffer, midi);
    EXPECT_EQ(p->transport.resets.load(), 1);
    // A start clears the chains at once: neither fades.
    EXPECT_FALSE(test::probe(*p->getChainB()).chainFadeRequest().load());
    EXPECT_EQ(test::probe(*p).chainFadeGain(), 1.0f);
    EXPECT_EQ(p->transport.tempoBpm.load(), 98.0);
    EXPECT_TRUE(p->transport.playing.load());

    // Chain B sees the same host transport through chain A, and never resets.
    auto& b = *p->getChainB();
    EXPECT_EQ(b.getPlayHead(), &head);
    head.info.setBpm(101.0);
    buffer.clear();
    b.processBlock(buffer, midi);
    EXPECT_EQ(b.transport.tempoBpm.load(), 101.0);
    EXPECT_EQ(b.transport.resets.load(), 0);
    p->setPlayHead(nullptr);
    buffer.clear();
    p->processBlock(buffer, midi);
    EXPECT_EQ(b.getPlayHead(), nullptr);
}

// A bounce or an export starts the transport on the first sample of the phrase: the reset
// that start brings must not cost its attack. Against a chain that hears the same blocks with
// no transport at all, every 10 ms window of the output is within 1 dB.
TEST(PlayHeadFollower, ATransportStartPlaysFromItsFirstSample)
{
    HostHead head;
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto started = test::makePrepared(rate, block);
    auto plain = test::makePrepared(rate, block);
    started->setPlayHead(&head);
    test::playUntilOpen(*started, block);
    test::playUntilOpen(*plain, block);

    juce::AudioBuffer<float> a(2, block), b(2, block);
    juce::MidiBuffer midi;
    head.info.setIsPlaying(false);
    for (int i = 0; i < 40; ++i) // stopped, as a host idles before the export
    {
        head.info.setTimeInSamples(0);
        a.clear();
        b.clear();
        started->processBlock(a, midi);
        plain->processBlock(b, midi);
    }

    const int windows = 40, window = 480;
    std::vector<double> energyStarted(size_t(windows), 0.0), energyPlain(size_t(windows), 0.0);
    head.info.setIsPlaying(true);
    for (int start = 0; start < windows * window; start += block)
    {
        head.info.setTimeInSamples(start);
        for (int i = 0; i < block; ++i)
        {
            const double t = double(start + i) / rate;
            const float x =
                float(0.3 * std::exp(-3.0 * t) * std::sin(2.0 * juce::MathConstants<double>::pi * 196.0 * t));
            for (auto* buffer : { &a, &b })
                for (int ch = 0; ch < 2; ++ch)
                    buffer->setSample(ch, i, x);
        }
        started->processBlock(a, midi);
        plain->processBlock(b, midi);
        for (int i = 0; i < block && start + i < windows * window; ++i)
        {
            const auto w = size_t((start + i) / window);
            energyStarted[w] += double(a.getSample(0, i)) * a.getSample(0, i);
            energyPlain[w] += double(b.getSample(0, i)) * b.getSample(0, i);
        }
    }
    EXPECT_EQ(started->transport.resets.load(), 1);
    for (int w = 0; w < windows; ++w)
    {
        const double plainDb = 10.0 * std::log10(std::max(energyPlain[size_t(w)] / window, 1e-20));
        const double startedDb = 10.0 * std::log10(std::max(energyStarted[size_t(w)] / window, 1e-20));
        ASSERT_GT(plainDb, -60.0) << "window " << w << " of the phrase is heard";
        EXPECT_NEAR(startedDb, plainDb, 1.0) << "10 ms window " << w;
    }
    started->setPlayHead(nullptr);
}

} // namespace
} // namespace virn
