#include <gtest/gtest.h>

#include "stages/practice/Looper.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace virn
{
namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

// Drives a looper with generated stereo audio: left a slow ramp, right its negative, so that
// every recorded sample can be told apart.
struct Rig
{
    std::unique_ptr<Looper> looper = std::make_unique<Looper>();
    long long clock = 0; // samples fed so far
    std::vector<float> left, right;

    Rig()
    {
        looper->prepare(kRate);
        looper->allocate();
    }

    static float source(long long i) { return float(0.001 * double(i % 10007) / 10007.0 + 0.01); }

    // Feeds `samples` of generated audio (silence when `silent`), a command first if given.
    void play(int samples, int command = Looper::none, bool silent = false, int channels = 2)
    {
        if (command != Looper::none)
            looper->command.store(command);
        for (int done = 0; done < samples; done += kBlock)
        {
            const int n = std::min(kBlock, samples - done);
            left.assign(size_t(n), 0.0f);
            right.assign(size_t(n), 0.0f);
            for (int i = 0; i < n; ++i)
                if (!silent)
                {
                    left[size_t(i)] = source(clock + i);
                    right[size_t(i)] = -source(clock + i);
                }
            float* work[] = { left.data(), right.data() };
            looper->process(work, channels, n, 0.0f, uint32_t(clock / 48));
            clock += n;
        }
    }
    int state() const { return looper->state.load(); }
};

TEST(Looper, RecordCloseAndPlayWithEdgeFades)
{
    Rig r;
    r.play(kBlock, Looper::rec);
    EXPECT_EQ(r.state(), Looper::recording);
    r.play(int(2 * kRate) - kBlock);
    r.play(kBlock, Looper::rec, true); // the closing REC arrives with the next block
    EXPECT_EQ(r.state(), Looper::playing);
    EXPECT_EQ(r.looper->length, int(2 * kRate));
    EXPECT_FLOAT_EQ(r.looper->lengthOut.load(), 2.0f);
    // 2 ms fades at both ends (96 samples at 48 kHz), linear from 0.
    const float* take = r.looper->take[0];
    EXPECT_EQ(take[0], 0.0f);
    EXPECT_NEAR(take[48], 0.5f * Rig::source(48), 1e-7f);
    EXPECT_EQ(take[96], Rig::source(96));
    EXPECT_NEAR(take[2 * 48000 - 1 - 48], 0.5f * Rig::source(2 * 48000 - 1 - 48), 1e-7f);
    EXPECT_FLOAT_EQ(r.looper->take[1][1000], -Rig::source(1000));
    // Playback starts at once at full level: the block after the closing REC hears take[64...].
    r.play(kBlock, Looper::none, true);
    EXPECT_FLOAT_EQ(r.left[0], take[kBlock]);
}

TEST(Looper, ShortTakeFadesAndTinyTakeDoesNot)
{
    struct Case
    {
        int length, fade;
    };
    for (const Case c : { Case { 100, 25 }, Case { 3, 0 } })
    {
        Looper l;
        l.prepare(kRate);
        ASSERT_TRUE(l.allocate());
        for (int i = 0; i < c.length; ++i)
            l.take[0][i] = l.take[1][i] = 1.0f;
        l.length = c.length;
        l.finishRecording();
        EXPECT_EQ(l.take[0][0], c.fade > 0 ? 0.0f : 1.0f) << c.length;
        if (c.fade > 0)
        {
            EXPECT_FLOAT_EQ(l.take[0][c.fade - 1], float(c.fade - 1) / float(c.fade));
            EXPECT_EQ(l.take[0][c.fade], 1.0f);
        }
    }
}

TEST(Looper, OverdubUndoRedoStopRestartClear)
{
    Rig r;
    const int loop = 4800; // 0.1 s
    r.play(loop, Looper::rec);
    r.play(kBlock, Looper::rec, true);
    ASSERT_EQ(r.looper->length, loop);
    const std::vector<float> before(r.looper->take[0], r.looper->take[0] + loop);

    r.play(kBlock, Looper::rec); // overdub
    EXPECT_EQ(r.state(), Looper::overdubbing);
    r.play(kBlock, Looper::rec); // back to playing; the undo copy is not complete yet
    EXPECT_EQ(r.state(), Looper::playing);
    EXPECT_FALSE(r.looper->undoReady.load());
    r.play(kBlock, Looper::undo, true);
    EXPECT_NE(std::vector<float>(r.looper->take[0], r.looper->take[0] + loop), before) << "UNDO before a full pass";

    r.play(loop, Looper::none, true); // one full pass finishes the copy
    EXPECT_TRUE(r.looper->undoReady.load());
    const std::vector<float> overdubbed(r.looper->take[0], r.looper->take[0] + loop);
    r.play(kBlock, Looper::undo, true);
    EXPECT_EQ(std::vector<float>(r.looper->take[0], r.looper->take[0] + loop), before);
    r.play(kBlock, Looper::undo, true);
    EXPECT_EQ(std::vector<float>(r.looper->take[0], r.looper->take[0] + loop), overdubbed) << "REDO";

    r.play(kBlock, Looper::rec, true);
    r.play(kBlock, Looper::playStop, true);
    EXPECT_EQ(r.state(), Looper::stopped);
    r.play(kBlock, Looper::playStop, true);
    EXPECT_EQ(r.state(), Looper::playing);
    EXPECT_EQ(r.looper->position, kBlock) << "restarted from the beginning";

    r.play(kBlock, Looper::clear, true);
    EXPECT_EQ(r.state(), Looper::empty);
    EXPECT_EQ(r.looper->length, 0);
    EXPECT_EQ(r.looper->lengthOut.load(), 0.0f);
}

// An overdub that the player stops (and perhaps plays again from the start) before the undo copy
// has gone once round: the copy still ends holding every sample of the loop as it was before
// the overdub, so UNDO takes the overdub out and nothing else, and REDO brings it back.
TEST(Looper, UndoAfterAStoppedOverdubRestoresTheLoopBeforeIt)
{
    const struct
    {
        const char* name;
        bool playAgain; // PLAY from the start a block after the STOP
        bool stayStopped;
    } cases[] = { { "stopped", false, true }, { "stopped, then played from the start", true, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        const int loop = 4800;
        r.play(loop, Looper::rec);
        r.play(kBlock, Looper::rec, true);
        const std::vector<float> before(r.looper->take[0], r.looper->take[0] + loop);
        r.play(20 * kBlock, Looper::rec); // an overdub from sample 64 on
        r.play(kBlock, Looper::playStop, true);
        ASSERT_EQ(r.state(), Looper::stopped);
        if (c.playAgain)
            r.play(kBlock, Looper::playStop, true);
        r.play(2 * loop, Looper::none, true);
        ASSERT_EQ(r.state(), c.stayStopped ? Looper::stopped : Looper::playing);
        ASSERT_TRUE(r.looper->undoReady.load());
        const std::vector<float> overdubbed(r.looper->take[0], r.looper->take[0] + loop);
        ASSERT_NE(overdubbed, before);

        r.play(kBlock, Looper::undo, true);
        const std::vector<float> undone(r.looper->take[0], r.looper->take[0] + loop);
        int wrong = 0;
        for (int i = 0; i < loop; ++i)
            wrong += undone[size_t(i)] != before[size_t(i)] ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "samples of the undone loop that differ from the loop before the overdub";
        r.play(kBlock, Looper::undo, true);
        EXPECT_EQ(std::vector<float>(r.looper->take[0], r.looper->take[0] + loop), overdubbed) << "REDO";
    }
}

// Drives a looper with tones, in blocks of any size, keeping everything it put out.
struct ToneRig
{
    Looper looper;
    int block;
    long long clock = 0;
    float levelDb = 0.0f; // lpLevel
    std::vector<float> heardLeft, heardRight;

    explicit ToneRig(int blockSize) : block(blockSize)
    {
        looper.prepare(kRate);
        looper.allocate();
    }

    // `samples` of a sine at `hz` (0: silence), a command with the first block.
    void play(long long samples, int command, double hz, float amplitude = 0.5f)
    {
        if (command != Looper::none)
            looper.command.store(command);
        std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
        for (long long done = 0; done < samples; done += block)
        {
            const int n = int(std::min<long long>(block, samples - done));
            for (int i = 0; i < n; ++i)
                l[size_t(i)] = r[size_t(i)] =
                    hz > 0.0 ? float(amplitude * std::sin(2.0 * M_PI * hz * double(clock + i) / kRate)) : 0.0f;
            float* work[] = { l.data(), r.data() };
            looper.process(work, 2, n, levelDb, uint32_t(clock / 48));
            heardLeft.insert(heardLeft.end(), l.begin(), l.begin() + n);
            heardRight.insert(heardRight.end(), r.begin(), r.begin() + n);
            clock += n;
        }
    }
    // Plays silence until the loop's position reaches `at`.
    void playUntil(int at)
    {
        while (looper.position != at)
        {
            const int ahead = (at - looper.position + looper.length) % looper.length;
            play(std::min(ahead, block), Looper::none, 0.0);
        }
    }
    float largestStep(size_t from) const
    {
        float m = 0.0f;
        for (size_t i = std::max<size_t>(from, 1); i < heardLeft.size(); ++i)
            m = std::max({ m, std::abs(heardLeft[i] - heardLeft[i - 1]), std::abs(heardRight[i] - heardRight[i - 1]) });
        return m;
    }
};

// What the loop plays changes under the position at once on a CLEAR, on an UNDO (the loop
// without the overdub swapped in) and on a PLAY from the top while a stop still fades out.
// Heard alone (silent input), a 100 Hz loop at 0.5 moves at most 0.0065 a sample; a cut there
// would jump by up to the loop's level. Each change is crossfaded over 5 ms, at any block size.
TEST(Looper, ChangesUnderThePositionDoNotClick)
{
    const struct
    {
        const char* name;
        bool overdubFirst;         // a whole pass of 150 Hz on top, so that UNDO has work
        std::vector<int> commands; // one a block, from a block before a peak of the loop
    } cases[] = {
        { "CLEAR while playing", false, { Looper::none, Looper::clear } },
        { "UNDO while playing", true, { Looper::none, Looper::undo } },
        { "PLAY from the top while the stop fades", false, { Looper::playStop, Looper::playStop } },
        { "UNDO while a PLAY from the top comes in", true, { Looper::playStop, Looper::playStop, Looper::undo } },
        { "CLEAR just after an UNDO", true, { Looper::undo, Looper::clear } },
    };
    const float toneStep = float(2.0 * M_PI * 100.0 * 0.5 / kRate);
    const float overdubStep = float(2.0 * M_PI * 150.0 * 0.5 / kRate);
    for (const int block : { 64, 97, 512 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
            ToneRig r(block);
            r.play(block, Looper::rec, 100.0);
            r.play(48000 - block, Looper::none, 100.0);
            r.play(block, Looper::rec, 0.0); // a 1 s loop of 100 Hz plays
            float bound = toneStep;
            if (c.overdubFirst)
            {
                // Punched in and out far from where the changes are heard (the top of the loop
                // and its middle): an overdub's own edges are steps in the loop.
                r.playUntil(36000);
                r.play(block, Looper::rec, 150.0);
                r.play(48000 + 1000, Looper::none, 150.0);
                r.play(block, Looper::rec, 0.0);
                r.play(48000, Looper::none, 0.0);
                ASSERT_TRUE(r.looper.undoReady.load());
                bound = toneStep + overdubStep;
            }
            // The changes come where the loop is loud: 100 Hz peaks every 480 samples.
            r.playUntil(24000 + 120 - block);
            const size_t from = r.heardLeft.size();
            for (const int command : c.commands)
                r.play(block, command, 0.0);
            if (c.commands.back() == Looper::clear)
            {
                EXPECT_EQ(r.looper.state.load(), Looper::empty) << "the page gets the takes at once";
            }
            r.play(2000, Looper::none, 0.0);
            EXPECT_LT(r.largestStep(from), 1.5f * bound);
        }
}

// The playback level turned from 0 to -24 dB and back between two blocks, at a peak of the
// loop, glides instead of stepping by most of the loop's level, at any block size; once there
// the loop plays at exactly 10^(lpLevel / 20).
TEST(Looper, ALevelChangeGlides)
{
    const float toneStep = float(2.0 * M_PI * 100.0 * 0.5 / kRate);
    for (const int block : { 64, 2048 })
        for (const float to : { -24.0f, 6.0f })
        {
            SCOPED_TRACE(std::to_string(to) + " dB, block " + std::to_string(block));
            ToneRig r(block);
            r.play(block, Looper::rec, 100.0);
            r.play(48000 - block, Looper::none, 100.0);
            r.play(block, Looper::rec, 0.0);
            r.playUntil(24000 + 120);
            const size_t from = r.heardLeft.size();
            r.levelDb = to;
            r.play(9600, Looper::none, 0.0);
            EXPECT_LT(r.largestStep(from), 1.5f * toneStep * std::max(1.0f, std::pow(10.0f, to / 20.0f)));
            const float gain = std::pow(10.0f, to / 20.0f);
            const int p = r.looper.position;
            r.play(1, Looper::none, 0.0);
            EXPECT_FLOAT_EQ(r.heardLeft.back(), r.looper.take[0][p] * gain);
        }
}

// A loop loaded while no audio runs empties the looper without the clear's fade: when the audio
// comes back, the old loop is not heard for a moment over the new one, which waits stopped.
TEST(Looper, ALoopLoadedWhileNoAudioRunsBringsBackNoneOfTheOldOne)
{
    ToneRig r(64);
    r.play(64, Looper::rec, 100.0);
    r.play(4800, Looper::none, 100.0);
    r.play(64, Looper::rec, 0.0);
    r.playUntil(2400 + 120); // loud
    const std::vector<float> silence(4800, 0.0f);
    // The rig's clock stands still, far behind the real one: to the load no audio runs.
    ASSERT_TRUE(r.looper.importTake(silence.data(), nullptr, int(silence.size())));
    const size_t from = r.heardLeft.size();
    r.play(640, Looper::none, 0.0);
    EXPECT_EQ(r.looper.state.load(), Looper::stopped);
    float loudest = 0.0f;
    for (size_t i = from; i < r.heardLeft.size(); ++i)
        loudest = std::max(loudest, std::abs(r.heardLeft[i]));
    EXPECT_EQ(loudest, 0.0f);
}

// A CLEAR's fading tail is heard, never recorded: a take begun at once holds only its input.
TEST(Looper, ATakeRightAfterAClearHoldsNoneOfTheClearedLoop)
{
    ToneRig r(64);
    r.play(64, Looper::rec, 100.0);
    r.play(4800, Looper::none, 100.0);
    r.play(64, Looper::rec, 0.0);
    r.playUntil(2400 + 120);
    r.play(64, Looper::clear, 0.0);
    r.play(64, Looper::rec, 0.0);
    r.play(960, Looper::none, 0.0);
    r.play(64, Looper::rec, 0.0);
    ASSERT_EQ(r.looper.length, 1024);
    float loudest = 0.0f;
    for (int i = 0; i < r.looper.length; ++i)
        loudest = std::max({ loudest, std::abs(r.looper.take[0][i]), std::abs(r.looper.take[1][i]) });
    EXPECT_EQ(loudest, 0.0f);
}

// A host without outputs: one work channel is recorded into both take channels; playback adds
// only the left take channel.
TEST(Looper, OneWorkChannel)
{
    Rig r;
    r.play(960, Looper::rec, false, 1);
    r.play(kBlock, Looper::rec, true, 1);
    EXPECT_EQ(r.looper->take[1][500], Rig::source(500));
    r.looper->take[1][kBlock + 5] = 99.0f;
    r.play(kBlock, Looper::none, true, 1);
    EXPECT_EQ(r.left[5], r.looper->take[0][kBlock + 5]) << "the left take channel only";
    EXPECT_EQ(r.right[5], 0.0f);
}

TEST(Looper, FullBufferClosesTheTake)
{
    Rig r;
    r.looper->capacity = 1000;
    r.play(2000, Looper::rec);
    EXPECT_EQ(r.state(), Looper::playing);
    EXPECT_EQ(r.looper->length, 1000);
}

// A take that fills the buffer in the middle of a block comes back on the next sample: the
// rest of that block already hears the loop's start, so the first repeat is exactly one take
// after the first recorded sample, as the player played it.
TEST(Looper, AFullTakeRepeatsWithoutAGapInItsLastBlock)
{
    Rig r;
    r.looper->capacity = 1000; // 15 blocks and 40 samples
    r.play(15 * kBlock, Looper::rec);
    r.play(kBlock);
    ASSERT_EQ(r.state(), Looper::playing);
    const float* take = r.looper->take[0];
    for (int j = 0; j < kBlock - 40; ++j)
        ASSERT_FLOAT_EQ(r.left[size_t(40 + j)], Rig::source(1000 + j) + take[j]) << j;
    r.play(kBlock);
    EXPECT_FLOAT_EQ(r.left[0], Rig::source(1024) + take[24]) << "no sample of the loop is skipped or doubled";
    EXPECT_EQ(r.looper->position, 24 + kBlock);
}

// A loaded loop starts stopped; PLAY/STOP plays it from the start with a 5 ms fade-in.
TEST(Looper, ImportedLoopStartsStopped)
{
    Rig r;
    std::vector<float> loop(4800, 0.5f);
    ASSERT_TRUE(r.looper->importTake(loop.data(), nullptr, int(loop.size())));
    r.play(kBlock, Looper::none, true);
    EXPECT_EQ(r.state(), Looper::stopped);
    EXPECT_EQ(r.looper->length, 4800);
    EXPECT_EQ(r.left[10], 0.0f);
    r.play(kBlock, Looper::playStop, true);
    EXPECT_EQ(r.state(), Looper::playing);
    const float k = float(1.0 - std::exp(-1.0 / (0.005 * kRate)));
    EXPECT_NEAR(r.left[0], 0.5f * k, 1e-6f);
    EXPECT_LT(r.left[kBlock - 1], 0.5f * 0.3f);
    EXPECT_NEAR(r.right[0], 0.5f * k, 1e-6f) << "a mono loop fills both take channels";
}

// A loop loaded while no audio runs waits in the take for the first block. When the audio comes
// back at another rate the takes are made anew, and the loop goes with them: the looper is
// empty, not a stopped loop of the old length holding silence. Within 1 Hz it is played.
TEST(Looper, ALoopWaitingForTheAudioGoesWithItsTakesAtANewRate)
{
    for (const double comeBack : { 44100.0, kRate + 0.5 })
    {
        SCOPED_TRACE(comeBack);
        Looper l;
        l.prepare(kRate);
        ASSERT_TRUE(l.allocate());
        const std::vector<float> loop(4800, 0.5f);
        ASSERT_TRUE(l.importTake(loop.data(), nullptr, int(loop.size()))) << "no audio runs: the page clears";
        l.prepare(comeBack);
        std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f);
        float* work[] = { left.data(), right.data() };
        l.process(work, 2, kBlock, 0.0f, 1000);
        if (comeBack == 44100.0)
        {
            EXPECT_EQ(l.state.load(), Looper::empty);
            EXPECT_EQ(l.length, 0);
        }
        else
        {
            EXPECT_EQ(l.state.load(), Looper::stopped);
            EXPECT_EQ(l.length, 4800);
            EXPECT_EQ(l.take[0][1000], 0.5f);
        }
    }
}

// The audio stops for a re-prepare at another rate while a loop load waits for its clear: the
// re-prepare waits for the load, and the takes it then makes anew hold no loop of the old rate
// (one that would play 8.8 % slow and low at 44.1 kHz).
TEST(Looper, ARePrepareAtAnotherRateDuringALoadLeavesNoLoopOfTheOldRate)
{
    Looper l;
    l.prepare(kRate);
    ASSERT_TRUE(l.allocate());
    std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f);
    float* work[] = { left.data(), right.data() };
    const auto block = [&] { l.process(work, 2, kBlock, 0.0f, juce::Time::getMillisecondCounter()); };
    block(); // the audio runs: the load waits for a block to take its clear
    const std::vector<float> loop(4800, 0.5f);
    std::thread loader([&] { l.importTake(loop.data(), nullptr, int(loop.size()), 1000); });
    while (l.command.load() != Looper::clear)
        std::this_thread::yield();
    l.prepare(44100.0);
    block();
    loader.join();
    block();
    EXPECT_EQ(l.state.load(), Looper::empty);
    EXPECT_EQ(l.length, 0);
    EXPECT_EQ(l.capacity.load(), int(60 * 44100));
}

// A loop file is converted for the rate the looper had when it was read. When the looper is
// re-prepared at another rate before the loop reaches it, the loop is refused (the page asks
// to try again, which converts it anew) rather than played 8.8 % slow and low; within the
// 1 Hz a re-prepare keeps a loop at, it is taken.
TEST(Looper, ALoopMadeForTheOldRateIsRefusedAfterARePrepare)
{
    const struct
    {
        double nowRate;
        bool taken;
    } cases[] = { { 44100.0, false }, { 96000.0, false }, { kRate + 0.5, true }, { kRate, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nowRate);
        Looper l;
        l.prepare(kRate);
        ASSERT_TRUE(l.allocate());
        const std::vector<float> loop(4800, 0.5f);
        l.prepare(c.nowRate);
        EXPECT_EQ(l.importTake(loop.data(), nullptr, int(loop.size()), 250, kRate), c.taken);
        std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f);
        float* work[] = { left.data(), right.data() };
        l.process(work, 2, kBlock, 0.0f, juce::Time::getMillisecondCounter());
        EXPECT_EQ(l.state.load(), c.taken ? Looper::stopped : Looper::empty);
        EXPECT_EQ(l.length, c.taken ? 4800 : 0);
    }
}

TEST(Looper, RePrepareKeepsTheLoopOnlyAtTheSameRate)
{
    Looper l;
    EXPECT_FALSE(l.prepare(kRate));
    EXPECT_EQ(l.capacity.load(), 0) << "no buffers before the first take";
    EXPECT_EQ(l.plannedCapacity(), int(60 * kRate));
    ASSERT_TRUE(l.allocate());
    l.take[0][7] = 0.25f;
    EXPECT_FALSE(l.prepare(kRate + 0.5));
    EXPECT_EQ(l.take[0][7], 0.25f);
    EXPECT_TRUE(l.prepare(44100.0));
    EXPECT_EQ(l.capacity.load(), int(60 * 44100));
    EXPECT_EQ(l.take[0][7], 0.0f);
}

} // namespace
} // namespace virn
