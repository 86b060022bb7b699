// The loader thread's answers, when the message thread asks for them at once: a finished job's
// answer runs there and then and never again, a job still running is waited for within the
// bound, and a dropped job's answer never runs.
#include "processor/LatestJobThread.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

#include <juce_core/juce_core.h>

using namespace virn;
using namespace virn::test;

TEST(LatestJobThreadThreads, AnAnswerAskedForNowRunsOnceAndABoundedWaitLeavesItToTheMessage)
{
    LatestJobThread thread("test job thread");
    EXPECT_TRUE(thread.finishNow(0)) << "nothing pending";

    // A job that ends: its answer runs inside finishNow, and the message posted for it later
    // finds nothing to run.
    int answered = 0;
    juce::WaitableEvent release; // the held jobs end when it is signalled, or at their time-out
    thread.submit([&](const std::function<bool()>&) -> LatestJobThread::Answer { return [&] { ++answered; }; });
    EXPECT_TRUE(thread.finishNow(10000));
    EXPECT_EQ(answered, 1);
    pumpMessages(50);
    EXPECT_EQ(answered, 1);

    // A job that outlasts the wait: finishNow gives up, the answer comes with its message.
    thread.submit([&](const std::function<bool()>&) -> LatestJobThread::Answer {
        release.wait(60000);
        return [&] { ++answered; };
    });
    EXPECT_FALSE(thread.finishNow(20));
    EXPECT_EQ(answered, 1);
    release.signal();
    EXPECT_TRUE(pumpUntil([&] { return answered == 2; }));
    pumpMessages(50);
    EXPECT_EQ(answered, 2);
    EXPECT_TRUE(thread.finishNow(0)) << "nothing pending once it answered";

    // A dropped job: nothing to wait for, and its answer never runs.
    std::atomic<bool> started { false };
    thread.submit([&](const std::function<bool()>&) -> LatestJobThread::Answer {
        started.store(true);
        release.wait(60000);
        return [&] { answered += 100; };
    });
    ASSERT_TRUE(pumpUntil([&] { return started.load(); }));
    thread.cancel();
    EXPECT_TRUE(thread.finishNow(10000)) << "a dropped job is not waited for";
    release.signal();
    pumpMessages(50);
    EXPECT_EQ(answered, 2);

    // Of two jobs, only the newer answers, whether asked for at once or left to its message.
    thread.submit([&](const std::function<bool()>&) -> LatestJobThread::Answer { return [&] { answered += 10; }; });
    thread.submit([&](const std::function<bool()>&) -> LatestJobThread::Answer { return [&] { answered += 1; }; });
    EXPECT_TRUE(thread.finishNow(10000));
    pumpMessages(50);
    EXPECT_EQ(answered, 3);
}
