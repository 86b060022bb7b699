// The hold a host thread takes on the message loop: taken while the loop runs, given up when the
// loop does not answer in time, and never needed on the message thread itself.
#include "processor/MessageLoopHold.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace virn;

TEST(MessageLoopHold, HoldsARunningLoopAndGivesUpOnAStillOne)
{
    {
        const MessageLoopHold onMessageThread(true, 100);
        EXPECT_FALSE(onMessageThread.isHeld()) << "the message thread needs no hold";
    }

    // The loop runs: the hold is taken, and while it lasts the worker counts as holding it.
    std::atomic<bool> done { false };
    bool held = false, lockedWhileHeld = false, lockedAfter = true;
    std::thread worker([&] {
        {
            const MessageLoopHold hold(true, 60000);
            held = hold.isHeld();
            lockedWhileHeld = juce::MessageManager::existsAndIsLockedByCurrentThread();
        }
        lockedAfter = juce::MessageManager::existsAndIsLockedByCurrentThread();
        done.store(true);
    });
    EXPECT_TRUE(test::pumpUntil([&] { return done.load(); }, 60000));
    worker.join();
    EXPECT_TRUE(held);
    EXPECT_TRUE(lockedWhileHeld);
    EXPECT_FALSE(lockedAfter);

    // The message thread is busy (here, waiting for the worker): the hold gives up at its
    // time-out, and the loop afterwards runs as before.
    bool stillHeld = true;
    std::thread waiting([&] {
        const MessageLoopHold hold(true, 200);
        stillHeld = hold.isHeld();
    });
    waiting.join();
    EXPECT_FALSE(stillHeld);
    std::atomic<bool> delivered { false };
    juce::MessageManager::callAsync([&] { delivered.store(true); });
    EXPECT_TRUE(test::pumpUntil([&] { return delivered.load(); }, 10000));
}
