#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "processor/UpdateCheck.h"

#include <thread>

namespace virn
{
namespace
{

// Repeated construction and destruction in every state a host leaves a processor in; under the
// address sanitizer this is what finds a thread or callback outliving its processor.
TEST(ProcessorTeardown, RepeatedLifecyclesLeaveNothingBehind)
{
    for (int round = 0; round < 6; ++round)
    {
        auto p = test::makePrepared(round % 2 == 0 ? 48000.0 : 44100.0, 64 << (round % 3));
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 80, 127), 0);
        buffer.clear();
        p->processBlock(buffer, midi);
        // Leave work queued for the message thread: a pending update, events and a flag.
        test::probe(*p).safetyResetPending().store(true);
        p->triggerAsyncUpdate();
        test::setPlain(*p, "cabType", 1.0f);
        std::unique_ptr<juce::AudioProcessorEditor> editor(round == 3 ? p->createEditor() : nullptr);
        editor.reset();
        p.reset();
        test::pumpMessages(5);
    }
    EXPECT_EQ(test::ProcessorProbe::liveChainACount().load(), 0);
}

// A re-measure job that never looks at its stop request holds the teardown for a bounded
// time only: the stop returns while the job still runs.
TEST(ProcessorTeardown, AStuckMeasurementDoesNotHoldTheTeardown)
{
    struct StuckJob : juce::ThreadPoolJob
    {
        StuckJob() : juce::ThreadPoolJob("stuck") {}
        JobStatus runJob() override
        {
            started.signal();
            release.wait(-1);
            return jobHasFinished;
        }
        juce::WaitableEvent started, release;
    };

    auto p = std::make_unique<VirnProcessor>(false);
    auto& slot = test::probe(*p).matchPool();
    slot = std::make_unique<juce::ThreadPool>(1);
    auto& pool = *slot;
    StuckJob job;
    pool.addJob(&job, false);
    ASSERT_TRUE(job.started.wait(10000));

    // Should the stop wait for the job's end, this releases it, so that the test ends.
    std::atomic<bool> stopReturned { false }, releasedByWatchdog { false };
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !stopReturned.load(); ++i)
            juce::Thread::sleep(10);
        if (!stopReturned.load())
        {
            releasedByWatchdog = true;
            job.release.signal();
        }
    });
    p->rigs().stopMeasurements(200);
    stopReturned = true;
    watchdog.join();
    EXPECT_FALSE(releasedByWatchdog.load()) << "the stop waited for the stuck job";
    EXPECT_TRUE(pool.isJobRunning(&job));

    job.release.signal();
    EXPECT_TRUE(pool.waitForJobToFinish(&job, 10000));
    p.reset();
}

TEST(ProcessorTeardown, UpdateCheckStopsWithTheLastProcessorOnly)
{
    auto first = std::make_unique<VirnProcessor>(false);
    auto second = std::make_unique<VirnProcessor>(false);
    EXPECT_FALSE(update::updateAbortFlag.load());
    first.reset();
    EXPECT_FALSE(update::updateAbortFlag.load()) << "the other instance still runs the check";
    second.reset();
    EXPECT_TRUE(update::updateAbortFlag.load());
}

} // namespace
} // namespace virn
