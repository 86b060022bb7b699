/*
 * Runs jobs on one thread and matches each answer to its request by a generation number. submit()
 * stores a job under a new number, run() takes it, works without the lock and leaves the answer in
 * `ready`, then posts deliver(). Either deliver() or finishNow() moves the answer out under the
 * lock, so it runs once.
 */
#include "processor/LatestJobThread.h"

#include <algorithm>

namespace virn
{

LatestJobThread::LatestJobThread(const juce::String& threadName) : juce::Thread(threadName)
{
    startThread(juce::Thread::Priority::low);
}

LatestJobThread::~LatestJobThread()
{
    // Cleared first, so a delivery already posted does nothing when it runs later. The new
    // generation tells a running job to stop, and the signal ends an idle wait; the join has no
    // time limit, so a job that ignores `superseded` holds up the destructor.
    alive->store(false);
    ++generation;
    signalThreadShouldExit();
    wake.signal();
    stopThread(-1);
}

void LatestJobThread::submit(Job job)
{
    auto queued = std::make_unique<Queued>();
    queued->job = std::move(job);
    {
        const juce::ScopedLock sl(lock);
        // Numbered and stored under one lock, so the waiting job carries the newest number. With
        // job 5 running, this makes 6, and 5's answer no longer matches.
        queued->generation = ++generation;
        waiting = std::move(queued);
    }
    wake.signal();
}

void LatestJobThread::cancel()
{
    std::unique_ptr<Queued> dropped;
    std::shared_ptr<Answer> unrun; // released outside the lock, with what it holds
    {
        const juce::ScopedLock sl(lock);
        // No job carries this number, so a running job counts as superseded and finishNow()
        // doesn't wait for it.
        ++generation;
        dropped = std::move(waiting);
        unrun = std::move(ready);
    }
}

void LatestJobThread::deliver(uint32_t jobGeneration)
{
    std::shared_ptr<Answer> answer;
    {
        const juce::ScopedLock sl(lock);
        if (ready != nullptr && readyGeneration == jobGeneration && generation.load() == jobGeneration)
            answer = std::move(ready);
    }
    // Run outside the lock, so a slow answer doesn't block the job thread or a submit() elsewhere.
    if (answer != nullptr)
        (*answer)();
}

bool LatestJobThread::finishNow(int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + double(std::max(0, timeoutMs));
    for (;;)
    {
        std::shared_ptr<Answer> answer;
        bool busy = false;
        {
            const juce::ScopedLock sl(lock);
            const auto newest = generation.load();
            if (ready != nullptr && readyGeneration == newest)
                answer = std::move(ready);
            // A superseded job still running isn't counted, as its answer would be dropped anyway.
            busy = waiting != nullptr || (running && runningGeneration == newest);
        }
        if (answer != nullptr)
        {
            (*answer)();
            return true;
        }
        if (!busy)
            return true;
        const double left = end - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
            return false;
        // A remainder such as 0.4 ms would be cut to 0, hence the minimum of 1. An older job's end
        // may also wake this, so the loop looks again.
        jobEnded.wait(std::max(1, int(left)));
    }
}

bool LatestJobThread::isSuperseded(uint32_t jobGeneration) const
{
    return threadShouldExit() || generation.load() != jobGeneration;
}

void LatestJobThread::run()
{
    while (!threadShouldExit())
    {
        std::unique_ptr<Queued> queued;
        {
            const juce::ScopedLock sl(lock);
            queued = std::move(waiting);
            if (queued != nullptr)
            {
                // Set under the same lock that empties `waiting`, so finishNow() can't find the
                // job in neither place.
                running = true;
                runningGeneration = queued->generation;
            }
        }
        if (queued == nullptr)
        {
            // The event stays signalled until a wait consumes it, so a submit() just before this
            // line isn't missed.
            wake.wait(-1);
            continue;
        }
        const auto jobGeneration = queued->generation;
        const std::function<bool()> superseded = [this, jobGeneration] { return isSuperseded(jobGeneration); };
        Answer answer;
        try
        {
            answer = queued->job(superseded);
        }
        catch (...) // a job that ran out of memory answers nothing, as a dropped one
        {
            answer = nullptr;
        }
        queued.reset();
        // A request may still arrive after this test; the stale answer is then stored but fails
        // the generation check in deliver() and finishNow().
        const bool answers = answer != nullptr && !isSuperseded(jobGeneration);
        // An older answer never run goes to the message thread to be released there, as an
        // answer always was: what it holds may belong to that thread.
        std::shared_ptr<Answer> replaced;
        {
            const juce::ScopedLock sl(lock);
            running = false;
            if (answers)
            {
                replaced = std::move(ready);
                ready = std::make_shared<Answer>(std::move(answer));
                readyGeneration = jobGeneration;
            }
        }
        // Signalled even without an answer, so finishNow() returns instead of waiting out its
        // time.
        jobEnded.signal();
        if (!answers)
            continue;
        auto token = alive;
        juce::MessageManager::callAsync([this, token, jobGeneration, replaced] {
            // the token is cleared on the message thread, so a live token means a live thread object
            if (token->load())
                deliver(jobGeneration);
        });
    }
}

} // namespace virn
