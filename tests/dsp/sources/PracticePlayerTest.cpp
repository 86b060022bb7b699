#include <gtest/gtest.h>

#include "dsp/sources/PracticePlayer.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/PitchMeasure.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    float volumeDb = 0.0f;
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
            p->process(work, 2, kBlock, speed, volumeDb);
            out.insert(out.end(), l, l + kBlock);
            if (right != nullptr)
                right->insert(right->end(), r, r + kBlock);
        }
        return out;
    }
    // Plays n blocks at `speed` percent and returns the left output.
    std::vector<float> blocks(int n, float speed) { return play(double(n) * kBlock / kHost - 0.5 / kHost, speed); }
    void command(int c) { p->command.store(c); }
};

// A 44.1 kHz track on a 48 kHz device plays at its own speed and pitch: resampled on the way in.
// The continuous response of a 64-tap sinc of cut-off c (a fraction of the source's Nyquist
// frequency) under a Kaiser window of beta 9.5, at f (a fraction of the source rate), computed
// by integrating the kernel from its formula: what a windowed-sinc conversion passes of a tone,
// and of the image that tone leaves at the source rate minus its frequency.
double windowedSincResponse(double c, double f)
{
    const auto i0 = [](double z) {
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 40; ++k)
        {
            term *= (z / 2.0) / k;
            sum += term * term;
        }
        return sum;
    };
    constexpr int steps = 64 * 2048; // Simpson's rule over -32 .. 32
    double sum = 0.0;
    for (int k = 0; k <= steps; ++k)
    {
        const double x = -32.0 + 64.0 * k / steps;
        const double r = x / 32.0;
        const double kernel = (std::abs(x) < 1e-12 ? c : std::sin(kPi * c * x) / (kPi * x))
                              * i0(9.5 * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0(9.5);
        const double weight = k == 0 || k == steps ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
        sum += weight * kernel * std::cos(2.0 * kPi * f * x);
    }
    return std::abs(sum * (64.0 / steps) / 3.0);
}

double db(double v) { return 20.0 * std::log10(v); }

// Songs and loops at another rate go through the 64-tap windowed sinc: a tone keeps its level
// up to 18 kHz within what the kernel's response computes, and the images a 4-point
// interpolator leaves (at the source rate minus the tone, folded into the output band) fall to
// the kernel's stop band. Measured on the converted samples.
TEST(ResampleTrack, WindowedSincKeepsTheBandAndDropsTheImages)
{
    const struct
    {
        double from, to, tone;
    } cases[] = { { 44100.0, 48000.0, 10000.0 },
                  { 44100.0, 48000.0, 15000.0 },
                  { 44100.0, 48000.0, 18000.0 },
                  { 96000.0, 48000.0, 18000.0 },
                  { 48000.0, 44100.0, 18000.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " Hz, a tone of " << c.tone << " Hz");
        const auto track = sineTrack(c.from, 1.0, c.tone, 1);
        const auto out = resampleTrack(track->audio, c.from, c.to, "tone", 1800.0, kTrackTail);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->audio.getNumSamples(), int(c.from * c.to / c.from) + kTrackTail);
        const std::vector<float> y(out->audio.getReadPointer(0),
                                   out->audio.getReadPointer(0) + out->audio.getNumSamples());
        const size_t start = size_t(0.25 * c.to), length = size_t(0.5 * c.to);
        // A Hann window's DFT reads a steady sine of amplitude A as A x length / 4.
        const double level = 4.0 * test::windowedDftMagnitude(y, start, length, c.tone, c.to) / double(length);
        const double cutoff = 0.94 * std::min(c.to / c.from, 1.0);
        const double expected = windowedSincResponse(cutoff, c.tone / c.from);
        EXPECT_NEAR(db(level / 0.5), db(expected), 0.05);
        EXPECT_GT(db(level / 0.5), -0.5);

        // The image of the tone at the source rate minus its frequency, where the output rate
        // folds it.
        double image = c.from - c.tone;
        while (image > c.to / 2.0)
            image = std::abs(image - c.to);
        if (std::abs(image - c.tone) < 100.0)
            continue; // halving the rate folds the image onto the tone itself
        const double imageLevel = 4.0 * test::windowedDftMagnitude(y, start, length, image, c.to) / double(length);
        const double imageExpected = windowedSincResponse(cutoff, (c.from - c.tone) / c.from);
        EXPECT_LT(db(imageExpected / expected), -100.0);
        EXPECT_NEAR(db(imageLevel / level), db(imageExpected / expected), 3.0);
    }

    // Going down, what lies above the new Nyquist frequency is taken out, not folded in: 30 kHz
    // at 96 kHz would come back as 18 kHz.
    const auto high = sineTrack(96000.0, 1.0, 30000.0, 1);
    const auto down = resampleTrack(high->audio, 96000.0, 48000.0, "high", 1800.0, kTrackTail);
    ASSERT_NE(down, nullptr);
    const std::vector<float> y(down->audio.getReadPointer(0), down->audio.getReadPointer(0) + 48000);
    const double folded = 4.0 * test::windowedDftMagnitude(y, 12000, 24000, 18000.0, 48000.0) / 24000.0;
    EXPECT_NEAR(db(folded / 0.5), db(windowedSincResponse(0.47, 30000.0 / 96000.0)), 3.0);
    EXPECT_LT(db(folded / 0.5), -90.0);
}

// Output sample k lies at source time k x ratio: an impulse comes out where it went in, and the
// converter's ringing after the last sample lands in the tail.
TEST(ResampleTrack, KeepsTimeAndEndsInItsTail)
{
    juce::AudioBuffer<float> click(1, 44100);
    click.clear();
    click.setSample(0, 4410, 1.0f);
    click.setSample(0, 44099, 1.0f);
    const auto out = resampleTrack(click, 44100.0, 48000.0, "click", 1800.0, kTrackTail);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->audio.getNumSamples(), 48000 + kTrackTail);
    const float* y = out->audio.getReadPointer(0);
    const auto peak = std::max_element(y, y + 24000, [](float a, float b) { return std::abs(a) < std::abs(b); }) - y;
    EXPECT_EQ(peak, 4800);
    const auto last = std::max_element(y + 40000, y + out->audio.getNumSamples(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); })
                      - y;
    EXPECT_NEAR(double(last), 44099.0 * 48000.0 / 44100.0, 1.0);
    EXPECT_GT(std::abs(*std::max_element(y + 48000, y + 48000 + kTrackTail,
                                         [](float a, float b) { return std::abs(a) < std::abs(b); })),
              1e-3f)
        << "the ringing after the last sample is kept";
}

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

// Turning SPEED off 100 % again brings the vocoder back into use: it plays the song from where
// it is, not what it held when it went idle. Here the song has gone on from 441 Hz to 882 Hz
// meanwhile; before, the first 30 ms after the turn replayed the 441 Hz of 0.4 s.
TEST(PracticePlayer, LeavingFullSpeedAgainPlaysTheSongFromWhereItIs)
{
    auto t = std::make_shared<PlayerTrack>();
    t->sampleRate = kHost;
    t->audio.setSize(2, int(4.0 * kHost));
    for (int i = 0; i < t->audio.getNumSamples(); ++i)
    {
        const double f = i < int(kHost) ? 441.0 : 882.0;
        const float v = float(0.5 * std::sin(2.0 * kPi * f * double(i) / kHost));
        t->audio.setSample(0, i, v);
        t->audio.setSample(1, i, -v);
    }
    Player pl;
    pl.p->setTrack(t);
    pl.command(PracticePlayer::playPause);
    pl.play(0.5, 80.0f);  // the song's first 0.4 s through the vocoder
    pl.play(1.0, 100.0f); // on to 1.4 s, read sample by sample
    const auto out = pl.play(0.03, 80.0f);
    const double earlier = test::windowedDftMagnitude(out, 0, out.size(), 441.0, kHost);
    const double now = test::windowedDftMagnitude(out, 0, out.size(), 882.0, kHost);
    EXPECT_LT(earlier, 0.05 * now) << earlier << " against " << now;
}

// RESTART while the song plays is cross-faded as a loop's jump is: no cut in the middle of the
// tone (a click at 100 %), no vocoder starting from silence (a gap off 100 %).
TEST(PracticePlayer, RestartWhilePlayingNeitherClicksNorGaps)
{
    struct Case
    {
        float speed;
        bool toA;
    };
    // A sine's second difference is at most its amplitude times (2 pi f / rate) squared.
    const double smooth = 0.5 * std::pow(2.0 * kPi * 441.0 / kHost, 2.0);
    for (const auto c : { Case { 100.0f, false }, Case { 100.0f, true }, Case { 80.0f, false }, Case { 125.0f, true } })
    {
        Player pl;
        pl.p->setTrack(sineTrack(kHost, 4.0));
        pl.command(PracticePlayer::playPause);
        if (c.toA)
        {
            pl.play(0.5, c.speed);
            pl.command(PracticePlayer::abLoop);
        }
        auto out = pl.play(0.543, c.speed);
        out.erase(out.begin(), out.end() - 2);
        pl.command(PracticePlayer::backToStart);
        const auto after = pl.play(0.05, c.speed);
        out.insert(out.end(), after.begin(), after.end());

        double worst = 0.0;
        for (size_t i = 1; i + 1 < out.size(); ++i)
            worst = std::max(worst, std::abs(double(out[i + 1]) - 2.0 * double(out[i]) + double(out[i - 1])));
        EXPECT_LT(worst, 3.0 * smooth) << c.speed << " % " << (c.toA ? "to A" : "to 0");

        const size_t ms = size_t(kHost / 1000.0);
        double quietest = 1.0;
        for (size_t at = 2; at + ms <= out.size(); at += ms)
        {
            double sum = 0.0;
            for (size_t i = at; i < at + ms; ++i)
                sum += double(out[i]) * double(out[i]);
            quietest = std::min(quietest, std::sqrt(sum / double(ms)));
        }
        EXPECT_GT(quietest, 0.25 * 0.5 / std::sqrt(2.0)) << c.speed << " % " << (c.toA ? "to A" : "to 0");
    }
}

// The song volume turned from -40 to +6 dB in one step under a playing tone follows over a few
// milliseconds instead of jumping (a click).
TEST(PracticePlayer, VolumeStepUnderAPlayingSongDoesNotClick)
{
    Player pl;
    pl.p->setTrack(sineTrack(kHost, 4.0));
    pl.volumeDb = -40.0f;
    pl.command(PracticePlayer::playPause);
    auto out = pl.play(0.5);
    pl.volumeDb = 6.0f;
    const auto louder = pl.play(0.5);
    out.insert(out.end(), louder.begin(), louder.end());
    const double top = 0.5 * std::pow(10.0, 6.0 / 20.0);
    const double smooth = top * std::pow(2.0 * kPi * 441.0 / kHost, 2.0);
    double worst = 0.0;
    for (size_t i = 1; i + 1 < out.size(); ++i)
        worst = std::max(worst, std::abs(double(out[i + 1]) - 2.0 * double(out[i]) + double(out[i - 1])));
    EXPECT_LT(worst, 1.5 * smooth);
    const float reached = *std::max_element(out.end() - 4800, out.end());
    EXPECT_NEAR(reached, top, 0.01 * top);
}

// SPEED back at 100 % a moment before the loop's jump: the track and the vocoder are still being
// cross-faded, and the tail goes on with both in the blend heard at the jump. Before, it took the
// vocoder alone (or, within about 5 ms, the idle vocoder), cutting off the rest: a click.
TEST(PracticePlayer, LoopJumpWhileSpeedReturnsToFullDoesNotClick)
{
    const double smooth = 0.5 * std::pow(2.0 * kPi * 441.0 / kHost, 2.0);
    // At 80 % from these loop points the jumps fall in blocks 313, 437 and 562.
    for (const int before : { 1, 2, 3 })
    {
        Player pl;
        pl.p->setTrack(sineTrack(kHost, 6.0));
        pl.command(PracticePlayer::playPause);
        pl.blocks(188, 80.0f);
        pl.command(PracticePlayer::abLoop);
        pl.blocks(125, 80.0f);
        pl.command(PracticePlayer::abLoop);
        auto out = pl.blocks(437 - 313 - before, 80.0f);
        out.erase(out.begin(), out.end() - 2);
        const auto after = pl.blocks(before + 40, 100.0f);
        out.insert(out.end(), after.begin(), after.end());
        ASSERT_LT(pl.p->positionOut.load(), pl.p->loopA.load() + 0.2f) << "the loop jumped";
        double worst = 0.0;
        for (size_t i = 1; i + 1 < out.size(); ++i)
            worst = std::max(worst, std::abs(double(out[i + 1]) - 2.0 * double(out[i]) + double(out[i - 1])));
        EXPECT_LT(worst, 3.0 * smooth) << before << " blocks before the jump";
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

// A track made at another rate that there is no memory to convert (a long 8 kHz track for a
// 192 kHz device, under a tight address-space limit): the hand-over says so and the player keeps
// its track, where the converter's std::bad_alloc used to leave the call.
TEST(PracticePlayer, NoMemoryToConvertATrackKeepsThePreviousOne)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own; no limit here";
#else
    auto previous = sineTrack(192000.0, 0.5);
    auto longTrack = std::make_shared<PlayerTrack>();
    longTrack->sampleRate = 8000.0;
    longTrack->audio.setSize(1, 8000 * 1700); // 1.3 GB once at 192 kHz
    longTrack->audio.clear();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        PracticePlayer player;
        player.prepare(192000.0);
        if (!player.setTrack(previous))
            _exit(3);
        virn::test::limitAddressSpaceAboveNow(rlim_t(256) << 20);
        bool installed = true;
        try
        {
            installed = player.setTrack(longTrack);
        }
        catch (...)
        {
            _exit(2); // the failure left the call
        }
        _exit(!installed && player.currentTrack() == previous.get() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
}

// A song whose last 2 ms fade out, as a loop's do, played to its end at 125 %: the vocoder sounds
// it some hundred samples behind the read position, and the end is where its faded samples have
// been heard, not a cut through the tone a little before them (a click).
TEST(PracticePlayer, AFasterSongPlaysItsFadedEndOut)
{
    auto t = sineTrack(kHost, 1.0);
    const int n = t->audio.getNumSamples(), fade = int(0.002 * kHost);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < fade; ++i)
            t->audio.setSample(c, n - 1 - i, t->audio.getSample(c, n - 1 - i) * float(i) / float(fade));
    Player pl;
    pl.p->setTrack(t);
    pl.command(PracticePlayer::playPause);
    const auto out = pl.play(1.0, 125.0f);
    EXPECT_FALSE(pl.p->playing.load());
    EXPECT_LE(pl.p->positionOut.load(), pl.p->lengthSeconds.load());
    // The tone's steepest step between two samples, and how far the output ever steps.
    const double steepest = 0.5 * 2.0 * kPi * 441.0 / kHost;
    double worst = 0.0;
    for (size_t i = 1; i < out.size(); ++i)
        worst = std::max(worst, std::abs(double(out[i]) - double(out[i - 1])));
    EXPECT_LT(worst, 1.5 * steepest);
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
