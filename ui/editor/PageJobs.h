#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace virn::ui
{

// The one worker thread a page keeps for its slow jobs (preset and loop files, decoding, IR
// loads), so the message thread never waits on a disk. Each job runs off the message thread; its
// answer comes back on the message thread, in order, and never after the owner is gone. A job
// that throws (out of memory on a big file) answers with its default. Message thread.
class PageJobs
{
public:
    PageJobs() = default;
    ~PageJobs()
    {
        alive->store(false);
        // A job left running would answer into a page that is gone, and one killed by force
        // would leave its locks held: every job is bounded in time, so wait for it.
        pool.removeAllJobs(true, -1);
    }

    template <typename Result> void run(std::function<Result()> work, std::function<void(Result)> answer)
    {
        ++pending;
        pool.addJob([work = std::move(work), answer = std::move(answer), token = alive, this]() mutable {
            Result result {};
            try
            {
                result = work();
            }
            catch (const std::exception&)
            {
                // Out of memory on a worker is a failed job; its default answer reports it.
            }
            juce::MessageManager::callAsync(
                [token, result = std::move(result), answer = std::move(answer), this]() mutable {
                    if (!token->load())
                        return;
                    --pending;
                    answer(std::move(result));
                });
        });
    }

    // A job whose answer is itself the work to do on the message thread (or nothing).
    void run(std::function<std::function<void()>()> job)
    {
        run<std::function<void()>>(std::move(job), [](std::function<void()> answer) {
            if (answer)
                answer();
        });
    }

    // Jobs started whose answer has not been delivered yet.
    int inFlight() const { return pending; }
    bool isBusy() const { return pending > 0; }

private:
    juce::ThreadPool pool { 1 };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    int pending = 0;
};

} // namespace virn::ui
