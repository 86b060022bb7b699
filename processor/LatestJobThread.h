#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace virn
{

// One background job at a time on a thread of its own, each job's answer delivered on the
// message thread. Only the newest request counts: a new job replaces one that still waits, and
// the answer of one already running is dropped, as is every answer after cancel(). The owner
// destroys it on the message thread; no answer runs after that.
class LatestJobThread : private juce::Thread
{
public:
    using Answer = std::function<void()>;
    // Runs on the job thread and returns what the message thread then runs (may be empty).
    // `superseded` turns true once the answer would be dropped, so a long job may stop early.
    using Job = std::function<Answer(const std::function<bool()>& superseded)>;

    explicit LatestJobThread(const juce::String& threadName);
    ~LatestJobThread() override;

    // Any thread but the audio thread.
    void submit(Job job);
    void cancel();

    // Message thread (or a thread that holds the message loop). Waits up to timeoutMs for the
    // job under way, if any, and runs its answer now instead of when the message thread next
    // gets to it; that later delivery then finds nothing. True when nothing is left pending,
    // false when the wait ran out (the answer then comes as usual).
    bool finishNow(int timeoutMs);

private:
    struct Queued
    {
        Job job;
        uint32_t generation = 0;
    };

    void run() override;
    bool isSuperseded(uint32_t jobGeneration) const;
    // Message thread: runs the answer of that job if it is still the newest and not yet run.
    void deliver(uint32_t jobGeneration);

    juce::CriticalSection lock;
    std::unique_ptr<Queued> waiting; // under lock
    // Under lock: the job running now, and the answer of the last one to end, until it is run.
    bool running = false;
    uint32_t runningGeneration = 0;
    std::shared_ptr<Answer> ready;
    uint32_t readyGeneration = 0;
    juce::WaitableEvent jobEnded;
    std::atomic<uint32_t> generation { 0 };
    juce::WaitableEvent wake;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace virn
