#include <gtest/gtest.h>

#include "dsp/sources/PracticePlayer.h"
#include "tests/support/PitchMeasure.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace virn::dsp
{
namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kHost = 48000.0;
constexpr int kBlock = 128;

// A 441 Hz stereo sine made at 44.1 kHz (100 samples a period there): left and right in
// opposite phase so that the channels can be told apart.
std::shared_ptr<PlayerTrack> sineTrack(double rate, double seconds, double f = 441.0, int channels = 2)
{
    auto t = std::make_shared<PlayerTrack>();
    t->sampleRate = rate;
    t->audio.setSize(channels, int(seconds * rate));
    for (int i = 0; i < t->audio.getNumSamples(); ++i)
    {
        const float v = float(0.5 * std::sin(2.0 * kPi * f * double(i) / rate));
        t->audio.setSample(0, i, v);
        if (channels > 1)
            t->audio.setSample(1, i, -v);
    }
    return t;
}

struct Player
{
    std::unique_ptr<PracticePlayer> p = std::make_unique<PracticePlayer>();
    Player() { p->prepare(kHost); }

    // Plays `seconds` at `speed` percent and returns the left output.
    std::vector<float> play(double seconds, float speed = 100.0f, std::vector<float>* right = nullptr)
    {
        std::vector<float> out;
        float l[kBlock], r[kBlock];
        for (size_t done = 0; done < size_t(seconds * kHost); done += kBlock)
        {
            std::fill(l, l + kBlock, 0.0f);
            std::fill(r, r + kBlock, 0.0f);
            float* work[] = { l, r };
            p->process(work, 2, kBlock, speed, 0.0f);
            out.insert(out.end(), l, l + kBlock);
            if (right != nullptr)
                right->insert(right->end(), r, r + kBlock);
        }
        return out;
    }
    void command(int c) { p->command.store(c); }
};

// A 44.1 kHz track on a 48 kHz device plays at its own speed and pitch: resampled on the way in.
TEST(PracticePlayer, TrackAtAnotherRatePlaysAtItsOwnSpeedAndPitch)
{
    Player pl;
    pl.p->setTrack(sineTrack(44100.0, 3.0));
    EXPECT_NEAR(pl.p->lengthSeconds.load(), 3.0f, 1e-4f);
    ASSERT_NE(pl.p->currentTrack(), nullptr);
    EXPECT_EQ(pl.p->currentTrack()->sampleRate, kHost);
    pl.command(PracticePlayer::playPause);
    const auto out = pl.play(1.0);
    EXPECT_NEAR(pl.p->positionOut.load(), 1.0f, 0.003f);
    const double f = test::strongestFrequency(out, size_t(0.1 * kHost), size_t(0.8 * kHost), 400.0, 480.0, kHost);
    EXPECT_NEAR(test::cents(f, 441.0), 0.0, 5.0) << f;
}

// Speed changes keep the pitch: at 80 % and 120 % a second of output covers 0.8 and 1.2 s of
// the track, still at 441 Hz.
TEST(PracticePlayer, SpeedChangesKeepThePitch)
{
    for (float speed : { 80.0f, 120.0f })
    {
        Player pl;
        pl.p->setTrack(sineTrack(44100.0, 4.0));
        pl.command(PracticePlayer::playPause);
        const auto out = pl.play(1.0, speed);
        // the first 8 ms blend the direct read into the vocoder at full speed
        EXPECT_NEAR(pl.p->positionOut.load(), speed / 100.0f, 0.01f) << speed;
        const double f = test::strongestFrequency(out, size_t(0.2 * kHost), size_t(0.7 * kHost), 400.0, 480.0, kHost);
        EXPECT_NEAR(test::cents(f, 441.0), 0.0, 5.0) << speed << ": " << f;
    }
}

TEST(PracticePlayer, ABLoopRules)
{
    Player pl;
    pl.p->setTrack(sineTrack(kHost, 3.0));
    pl.command(PracticePlayer::playPause);
    pl.play(0.5);
    pl.command(PracticePlayer::abLoop);
    pl.play(0.1);
    EXPECT_NEAR(pl.p->loopA.load(), 0.5f, 0.003f);
    pl.command(PracticePlayer::abLoop); // B less than 0.25 s after A: both are cleared
    pl.play(0.01);
    EXPECT_EQ(pl.p->loopA.load(), -1.0f);
    EXPECT_EQ(pl.p->loopB.load(), -1.0f);

    pl.command(PracticePlayer::abLoop); // A at about 0.61
    pl.play(0.4);
    pl.command(PracticePlayer::abLoop); // B at about 1.01
    pl.play(0.01);
    const float a = pl.p->loopA.load(), b = pl.p->loopB.load();
    ASSERT_GT(b, a + 0.25f);
    float lowest = 10.0f, highest = 0.0f;
    for (int k = 0; k < 100; ++k)
    {
        pl.play(0.01);
        lowest = std::min(lowest, pl.p->positionOut.load());
        highest = std::max(highest, pl.p->positionOut.load());
    }
    EXPECT_GE(lowest, a - 0.001f);
    EXPECT_LE(highest, b + 0.003f);
    EXPECT_LT(lowest, a + 0.1f) << "it jumped back to A";

    pl.command(PracticePlayer::backToStart); // with a loop: to A
    pl.play(kBlock / kHost);
    EXPECT_NEAR(pl.p->positionOut.load(), a + float(kBlock / kHost), 0.001f);
    pl.command(PracticePlayer::abLoop); // third press clears
    pl.play(0.01);
    pl.command(PracticePlayer::backToStart);
    pl.play(kBlock / kHost);
    EXPECT_NEAR(pl.p->positionOut.load(), float(kBlock / kHost), 0.001f);
}

TEST(PracticePlayer, MonoTrackPlaysTheSameOnBothSides)
{
    Player pl;
    pl.p->setTrack(sineTrack(kHost, 1.0, 441.0, 1));
    pl.command(PracticePlayer::playPause);
    std::vector<float> right;
    const auto left = pl.play(0.2, 100.0f, &right);
    EXPECT_EQ(left, right);
}

TEST(PracticePlayer, TracksTooShortOrMissingAreIgnored)
{
    Player pl;
    pl.p->setTrack(sineTrack(kHost, 4000.0 / kHost));
    pl.command(PracticePlayer::playPause);
    const auto out = pl.play(0.05);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    pl.p->setTrack(nullptr);
    EXPECT_EQ(pl.p->lengthSeconds.load(), 0.0f);
    EXPECT_EQ(pl.p->loopA.load(), -1.0f);
}

// A new track stops playback, clears the loop points and the rings of both vocoders: the
// second vocoder holds the previous track after a loop jump at another speed.
TEST(PracticePlayer, NewTrackClearsBothVocoders)
{
    Player pl;
    pl.p->setTrack(sineTrack(kHost, 3.0));
    pl.command(PracticePlayer::playPause);
    pl.play(0.5, 80.0f);
    pl.command(PracticePlayer::abLoop);
    pl.play(0.5, 80.0f);
    pl.command(PracticePlayer::abLoop);
    pl.play(0.6, 80.0f); // at least one jump: the other vocoder is in use
    pl.p->setTrack(sineTrack(kHost, 3.0, 200.0));
    EXPECT_FALSE(pl.p->playing.load());
    EXPECT_EQ(pl.p->loopA.load(), -1.0f);
    for (auto& v : pl.p->vocoders)
    {
        EXPECT_EQ(v.available, 0);
        for (int c = 0; c < 2; ++c)
            for (float s : v.outRing[c])
                ASSERT_EQ(s, 0.0f);
        EXPECT_TRUE(v.restart);
    }
}

} // namespace
} // namespace virn::dsp

namespace virn::dsp
{
namespace
{

// Tracks handed over again and again while another thread plays: the player is silent for a
// sub-block whose lock it cannot take, never waits, and never plays a freed track.
TEST(PracticePlayerThreads, HandOverWhileAudioRuns)
{
    auto p = std::make_unique<PracticePlayer>();
    p->prepare(kHost);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        float l[kBlock], r[kBlock];
        float* work[] = { l, r };
        while (!stop.load())
        {
            if (!p->playing.load())
                p->command.store(PracticePlayer::playPause);
            std::fill(l, l + kBlock, 0.0f);
            std::fill(r, r + kBlock, 0.0f);
            p->process(work, 2, kBlock, 90.0f, 0.0f);
            for (float v : l)
                ASSERT_TRUE(std::isfinite(v));
            blocks.fetch_add(1);
        }
    });
    for (int k = 0; k < 40; ++k)
    {
        p->setTrack(sineTrack(k % 2 ? 44100.0 : kHost, 0.3, 200.0 + 10.0 * k));
        const int seen = blocks.load();
        for (int wait = 0; wait < 10000 && blocks.load() < seen + 3; ++wait)
            std::this_thread::yield();
    }
    p->setTrack(nullptr);
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 40);
    EXPECT_EQ(p->currentTrack(), nullptr);
}

} // namespace
} // namespace virn::dsp
