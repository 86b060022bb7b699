// Copies of the loop taken on another thread while the audio thread works the looper: a copy
// is only ever of one finished take, never half of one and half of the other.
#include <gtest/gtest.h>

#include "stages/practice/Looper.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace virn
{
namespace
{

constexpr double rate = 8000.0;
constexpr int block = 32;
constexpr int loopLength = 4000;

struct Driven
{
    Looper looper;
    std::vector<float> left = std::vector<float>(block), right = std::vector<float>(block);

    Driven()
    {
        looper.prepare(rate);
        looper.allocate();
    }

    void run(int blocks, float input, int command = Looper::none)
    {
        if (command != Looper::none)
            looper.command.store(command);
        for (int b = 0; b < blocks; ++b)
        {
            std::fill(left.begin(), left.end(), input);
            std::fill(right.begin(), right.end(), input);
            float* work[2] = { left.data(), right.data() };
            looper.process(work, 2, block, 0.0f, 1000000u);
        }
    }
};

// Two takes of different constant values (1 and 2, the second an overdub of the first) swapped
// by UNDO again and again: every copy that succeeds is all 1 or all 2.
TEST(LooperTakeCopy, CopiesOnlyWholeTakesWhileUndoSwapsThem)
{
    Driven d;
    const std::vector<float> ones(loopLength, 1.0f);
    ASSERT_TRUE(d.looper.importTake(ones.data(), ones.data(), loopLength));
    d.run(1, 0.0f);
    d.run(1, 0.0f, Looper::playStop);
    d.run(1, 0.0f, Looper::rec);     // overdub 1.0 on top for one full pass
    d.run(loopLength / block, 1.0f); // exactly one pass: every sample becomes 2
    d.run(1, 0.0f, Looper::rec);     // end the overdub; the backup copy finishes during playback
    d.run(loopLength / block + 2, 0.0f);
    ASSERT_TRUE(d.looper.undoReady.load());
    ASSERT_EQ(d.looper.state.load(), Looper::playing);

    // The swaps come between runs of plain blocks of varying length, as a player's UNDO presses
    // come between blocks: a copy can then fall inside a swap or between two, whatever the speed
    // of the machine (an instrumented build copies far slower than it swaps).
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        for (int quiet = 0; !stop.load(); quiet = (quiet * 7 + 3) % 61)
        {
            d.run(1, 0.0f, Looper::undo);
            d.run(quiet, 0.0f);
        }
    });
    std::vector<float> l(loopLength), r(loopLength);
    int copies = 0, mixed = 0, twos = 0;
    for (int attempt = 0; attempt < 200000 && copies < 200; ++attempt)
    {
        int n = 0;
        if (!d.looper.copyFinishedTake(l.data(), r.data(), loopLength, n))
            continue;
        ++copies;
        ASSERT_EQ(n, loopLength);
        const float first = l[0];
        bool same = first == 1.0f || first == 2.0f;
        for (int i = 0; i < n && same; ++i)
            same = l[size_t(i)] == first && r[size_t(i)] == first;
        mixed += same ? 0 : 1;
        twos += first == 2.0f ? 1 : 0;
    }
    stop.store(true);
    audio.join();
    EXPECT_GT(copies, 0);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(d.looper.publishedLength(), loopLength);
}

// While a take is being written (recording, overdubbing) there is nothing finished to copy.
TEST(LooperTakeCopy, RefusesWhileTheTakeIsWritten)
{
    Driven d;
    std::vector<float> l(loopLength), r(loopLength);
    int n = -1;
    EXPECT_FALSE(d.looper.copyFinishedTake(l.data(), r.data(), loopLength, n));
    d.run(4, 0.5f, Looper::rec);
    EXPECT_EQ(d.looper.publishedLength(), 4 * block) << "the length is published while recording";
    EXPECT_FALSE(d.looper.copyFinishedTake(l.data(), r.data(), loopLength, n));
    d.run(1, 0.5f, Looper::rec);
    ASSERT_TRUE(d.looper.copyFinishedTake(l.data(), r.data(), loopLength, n));
    EXPECT_EQ(n, 4 * block);
    d.run(1, 0.5f, Looper::rec);
    EXPECT_FALSE(d.looper.copyFinishedTake(l.data(), r.data(), loopLength, n)) << "overdubbing";
    EXPECT_EQ(n, 0);
}

// A host may prepare again at another rate on its own thread while the page copies the loop to
// save it: the prepare makes the buffers anew, and a copy must never read the ones it frees.
// Each round records a take of its own constant value (faded in and out at its ends); every copy
// that succeeds holds one such take.
TEST(LooperTakeCopy, ACopyDuringAPrepareAtAnotherRateReadsNoFreedBuffer)
{
    Driven d;
    std::atomic<bool> stop { false };
    std::atomic<int> copies { 0 }, mixed { 0 };
    std::thread page([&] {
        std::vector<float> l(size_t(60 * 2 * rate)), r(l.size());
        while (!stop.load())
        {
            int n = 0;
            if (!d.looper.copyFinishedTake(l.data(), r.data(), int(l.size()), n))
                continue;
            ++copies;
            const float value = n > 2 * block ? l[size_t(n / 2)] : 0.0f;
            bool whole = value >= 1.0f && value == std::round(value);
            for (int i = 0; i < n && whole; ++i)
                whole = l[size_t(i)] >= 0.0f && l[size_t(i)] <= value && r[size_t(i)] == l[size_t(i)];
            mixed += whole ? 0 : 1;
        }
    });
    // At least 200 rounds, and on until the page has copied a few takes: on a loaded machine its
    // thread may get no turn in the first ones.
    for (int round = 0; (round < 200 || copies.load() < 20) && round < 100000 && mixed.load() == 0; ++round)
    {
        d.looper.prepare(round % 2 == 0 ? 2 * rate : rate);
        const float value = float(1 + round);
        d.run(1, value, Looper::rec);
        d.run(6, value);
        d.run(1, value, Looper::rec);
        d.run(8, 0.0f);
    }
    stop.store(true);
    page.join();
    EXPECT_GT(copies.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
}

} // namespace
} // namespace virn
