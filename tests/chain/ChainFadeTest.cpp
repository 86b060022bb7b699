/*
 * Drives a ChainFade with constant blocks of 1 at 48 kHz, so that each output sample is the gain
 * the fade applied, and checks the timing by sample index. Calls on the fade and a fake hooks
 * object set up a situation, run() moves time forward in sub-blocks, and firstIndex() finds where
 * the gain turns silent, audible or full. State carries over from one run() to the next, so the
 * order of calls within a test is the scenario. Durations turn into samples by the rate: 15 ms is
 * 720, and a ramp of 720 steps ends at index 719.
 */
#include "chain/ChainFade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using virn::ChainFade;

namespace
{
constexpr double rate = 48000.0;

// The test plays the part of the swap machinery: it sets pending by hand, and the fade asks for it
// while processing. The two counters show how often each settle step was called.
struct FakeHooks final : ChainFade::Hooks
{
    bool pending = false;
    int fadedOut = 0, fadingIn = 0;
    bool swapPending() noexcept override { return pending; }
    void settleFadedOut() noexcept override { ++fadedOut; }
    void settleFadingIn() noexcept override { ++fadingIn; }
};

// Runs `blocks` sub-blocks of n samples of a constant 1 and returns the gains applied.
std::vector<float> run(ChainFade& fade, FakeHooks& hooks, int blocks, int n = 64)
{
    std::vector<float> out;
    std::vector<float> buf(static_cast<size_t>(n));
    for (int b = 0; b < blocks; ++b)
    {
        // The fade scales the buffer in place, so it needs fresh ones for each sub-block;
        // otherwise the gains of successive blocks would multiply.
        std::fill(buf.begin(), buf.end(), 1.0f);
        float* ch[] = { buf.data() };
        fade.process(ch, 1, n, rate, hooks);
        out.insert(out.end(), buf.begin(), buf.end());
    }
    return out;
}

// Returns -1 when nothing matches. Passed on as a start index, -1 becomes the largest size_t, so
// the next search also ends at once with -1.
int firstIndex(const std::vector<float>& g, size_t from, bool (*pred)(float))
{
    for (size_t i = from; i < g.size(); ++i)
        if (pred(g[i]))
            return static_cast<int>(i);
    return -1;
}

// Exact comparison is intended: the ramps must land on 0 and 1 themselves, not merely close to
// them.
bool isZero(float g) { return g == 0.0f; }
bool isFull(float g) { return g == 1.0f; }
bool isAudible(float g) { return g > 0.0f; }

// 60 sub-blocks are 3840 samples, more than the 2400 of the start-up fade, so the caller starts at
// full gain.
void fullyIn(ChainFade& fade, FakeHooks& hooks)
{
    fade.reset();
    run(fade, hooks, 60);
}
} // namespace

TEST(ChainFade, StartsSilentThenFadesInOverFiftyMilliseconds)
{
    FakeHooks hooks;
    ChainFade fade;
    fade.reset();
    hooks.pending = true; // the constructor's captures are still being handed over
    auto g = run(fade, hooks, 20);
    for (float v : g)
        ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(fade.silentForSwaps()) << "the silent sub-blocks may swap";
    hooks.pending = false;
    g = run(fade, hooks, 60);
    EXPECT_GT(g[0], 0.0f);
    // Index 1199 is step 1200 of 2400, where a raised cosine stands at 0.5.
    EXPECT_NEAR(g[1199], 0.5f, 0.002f) << "raised cosine at half way";
    EXPECT_EQ(firstIndex(g, 0, isFull), 2399) << "50 ms at 48 kHz";
    EXPECT_EQ(hooks.fadedOut, 0) << "no settle actions for the start-up fade";
    EXPECT_FALSE(fade.silentForSwaps());
}

TEST(ChainFade, RequestedCycleFadesOutHoldsSettlesAndFadesIn)
{
    FakeHooks hooks;
    ChainFade fade;
    fullyIn(fade, hooks);
    fade.request();
    // 7680 samples leave room for the whole cycle: 720 out, 1440 held, up to 128 for settling and
    // 2400 back in.
    const auto g = run(fade, hooks, 120);
    EXPECT_EQ(firstIndex(g, 0, isZero), 719) << "15 ms fade-out";
    EXPECT_EQ(hooks.fadedOut, 1);
    EXPECT_TRUE(fade.delayResetRequest);
    // The search starts after the fade-out, whose own samples are still audible.
    const int back = firstIndex(g, 720, isAudible);
    EXPECT_GE(back, 720 + 1440) << "30 ms hold of silence";
    EXPECT_LE(back, 720 + 1440 + 2 * 64) << "then one second settle step, at most a sub-block later";
    EXPECT_EQ(hooks.fadingIn, 1);
    EXPECT_EQ(firstIndex(g, static_cast<size_t>(back), isFull) - back, 2399);
}

TEST(ChainFade, LongFadeAfterEmergencyResetHoldsLongerWithoutSettling)
{
    FakeHooks hooks;
    ChainFade fade;
    fullyIn(fade, hooks);
    fade.selectLongFadeNext();
    fade.request();
    // Cleared after the request, so that the last check shows whether running the long cycle
    // raises it.
    fade.delayResetRequest = false;
    const auto g = run(fade, hooks, 200);
    const int silent = firstIndex(g, 0, isZero);
    EXPECT_GE(firstIndex(g, static_cast<size_t>(silent), isAudible) - silent, static_cast<int>(0.12 * rate));
    EXPECT_EQ(hooks.fadedOut, 0);
    EXPECT_EQ(hooks.fadingIn, 0);
    EXPECT_FALSE(fade.delayResetRequest) << "the delay and reverb tails survive";
}

TEST(ChainFade, UnrequestedSwapFadesOutInFourMillisecondsAndBackWhenDone)
{
    FakeHooks hooks;
    ChainFade fade;
    fullyIn(fade, hooks);
    hooks.pending = true;
    auto g = run(fade, hooks, 10);
    // 0.004 x 48000 is 192 steps, the last of them at index 191.
    EXPECT_EQ(firstIndex(g, 0, isZero), 191) << "4 ms";
    EXPECT_TRUE(fade.silentForSwaps());
    hooks.pending = false;
    g = run(fade, hooks, 40);
    EXPECT_GT(g[0], 0.0f) << "no hold";
    EXPECT_EQ(hooks.fadedOut, 0);
}

TEST(ChainFade, StuckSwapReleasesAfterOneAndAHalfSecondsOnce)
{
    FakeHooks hooks;
    ChainFade fade;
    fullyIn(fade, hooks);
    hooks.pending = true; // a swap that never completes
    // 9000 sub-blocks, long enough for several more timeouts of 1.5 s to show up if the fade kept
    // retrying.
    const int blocks = static_cast<int>(12.0 * rate / 64);
    const auto g = run(fade, hooks, blocks);
    const int silent = firstIndex(g, 0, isZero);
    const int back = firstIndex(g, static_cast<size_t>(silent), isAudible);
    EXPECT_NEAR(back - silent, static_cast<int>(1.5 * rate), 2);
    EXPECT_EQ(fade.stuckCount(), 1);
    EXPECT_TRUE(fade.takeStuckReport());
    EXPECT_FALSE(fade.takeStuckReport());
    // No endless fade loop: it plays on at full level with the old model.
    const int full = firstIndex(g, static_cast<size_t>(back), isFull);
    ASSERT_GT(full, 0);
    for (size_t i = static_cast<size_t>(full); i < g.size(); ++i)
        ASSERT_EQ(g[i], 1.0f) << "dropout at sample " << i;
    EXPECT_EQ(fade.stuckCount(), 1);

    // A later request still fades, and fades back without waiting for the stuck swap.
    fade.request();
    const auto again = run(fade, hooks, 200);
    const int out = firstIndex(again, 0, isZero);
    const int in = firstIndex(again, static_cast<size_t>(out), isAudible);
    // 9600 samples, far below the 72000 of another timeout, although pending is still true here.
    EXPECT_LT(in - out, static_cast<int>(0.2 * rate));
    EXPECT_EQ(fade.stuckCount(), 1);

    // Once the swap completes, a new pending swap fades normally again.
    hooks.pending = false;
    // The fade has to see pending go false during processing before the next true counts as a new
    // swap.
    run(fade, hooks, 10);
    hooks.pending = true;
    const auto next = run(fade, hooks, 10);
    EXPECT_EQ(next.back(), 0.0f);
}

TEST(ChainFade, SecondRequestDuringFadeOutRearmsTheHold)
{
    FakeHooks hooks;
    ChainFade fade;
    fullyIn(fade, hooks);
    fade.request();
    run(fade, hooks, 5); // 320 samples into the 720-sample fade-out
    fade.request();
    const auto g = run(fade, hooks, 120);
    const int silent = firstIndex(g, 0, isZero);
    // 400 samples of the first fade-out are left, so silence before index 400 means the second
    // request did not restart it.
    EXPECT_LT(silent, 720 - 320);
    EXPECT_GE(firstIndex(g, static_cast<size_t>(silent), isAudible) - silent, 1440);
    EXPECT_EQ(hooks.fadedOut, 1);
}

TEST(ChainFade, RequestWhileSilentAddsNoHold)
{
    FakeHooks hooks;
    ChainFade fade;
    fade.reset();
    // One sub-block covers 64 of the 2400 fade-in samples; the pending swap then takes the gain
    // back to silence before the request arrives.
    run(fade, hooks, 1);
    hooks.pending = true;
    run(fade, hooks, 5);
    fade.request();
    hooks.pending = false;
    const auto g = run(fade, hooks, 2);
    EXPECT_EQ(g[0], 0.0f);
    EXPECT_GT(g[1], 0.0f) << "the fade-out ends at once";
}
