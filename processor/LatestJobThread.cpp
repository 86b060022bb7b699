#include "processor/LatestJobThread.h"

namespace virn
{

LatestJobThread::LatestJobThread(const juce::String& threadName) : juce::Thread(threadName)
{
    startThread(juce::Thread::Priority::low);
}

LatestJobThread::~LatestJobThread()
{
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
        queued->generation = ++generation;
        waiting = std::move(queued);
    }
    wake.signal();
}

void LatestJobThread::cancel()
{
    std::unique_ptr<Queued> dropped;
    {
        const juce::ScopedLock sl(lock);
        ++generation;
        dropped = std::move(waiting);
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
        }
        if (queued == nullptr)
        {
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
        if (answer == nullptr || isSuperseded(jobGeneration))
            continue;
        auto token = alive;
        auto shared = std::make_shared<Answer>(std::move(answer));
        juce::MessageManager::callAsync([this, token, shared, jobGeneration] {
            // the token is cleared on the message thread, so a live token means a live thread object
            if (token->load() && generation.load() == jobGeneration)
                (*shared)();
        });
    }
}

} // namespace virn
