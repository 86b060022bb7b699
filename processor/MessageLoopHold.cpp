#include "processor/MessageLoopHold.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace virn
{

MessageLoopHold::MessageLoopHold(bool wanted, int timeoutMilliseconds)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (!wanted || mm == nullptr || mm->currentThreadHasLockedMessageManager())
        return;

    // The lock's own wait has no time-out; a watchdog aborts it when the time is up. An abort
    // that comes after the lock was gained does nothing to the hold.
    std::mutex m;
    std::condition_variable settledChanged;
    bool settled = false;
    std::thread watchdog;
    try
    {
        watchdog = std::thread([&] {
            std::unique_lock<std::mutex> guard(m);
            if (!settledChanged.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds),
                                         [&] { return settled; }))
                lock.abort();
        });
    }
    catch (const std::system_error&)
    {
        return; // no thread to bound the wait: no hold
    }
    held = lock.tryEnter();
    {
        const std::lock_guard<std::mutex> guard(m);
        settled = true;
    }
    settledChanged.notify_one();
    watchdog.join();
}

} // namespace virn
