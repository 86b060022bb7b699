#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace virn
{

// Brings work the audio thread asks for to the message thread at once instead of at the next
// timer tick. The audio thread may not post a message itself: the framework's post takes the
// message queue's lock, may grow the queue and writes to its socket. Here the audio thread
// only flips an atomic word and, on Linux, makes one futex wake system call (no lock, no
// allocation, no waiting); a thread of its own sleeps on that word and does the post.
//
// Threads: built and destroyed on the message thread; wake() from any thread, the audio thread
// included; `deliver` runs on the message thread and never after the destructor has begun.
class MessageThreadWake : private juce::Thread, private juce::AsyncUpdater
{
public:
    explicit MessageThreadWake(std::function<void()> deliver);
    ~MessageThreadWake() override;

    MessageThreadWake(const MessageThreadWake&) = delete;
    MessageThreadWake& operator=(const MessageThreadWake&) = delete;

    // Real-time safe. Requests before the waiting thread has run fold into one delivery.
    void wake() noexcept;

    // Deliveries made so far (any thread; for tests and the log).
    int deliveries() const noexcept { return delivered.load(std::memory_order_acquire); }

private:
    void run() override;
    void handleAsyncUpdate() override;
    void notifyWaiter() noexcept;
    void waitWhileIdle() noexcept;

    std::function<void()> deliver;
    // 0 = nothing asked, 1 = a delivery is asked for. 32 bits: the futex word.
    std::atomic<std::uint32_t> raised { 0 };
    std::atomic<bool> closing { false };
    std::atomic<int> delivered { 0 };
};

} // namespace virn
