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

private:
    struct Queued
    {
        Job job;
        uint32_t generation = 0;
    };

    void run() override;
    bool isSuperseded(uint32_t jobGeneration) const;

    juce::CriticalSection lock;
    std::unique_ptr<Queued> waiting; // under lock
    std::atomic<uint32_t> generation { 0 };
    juce::WaitableEvent wake;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace virn
