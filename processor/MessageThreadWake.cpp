#include "processor/MessageThreadWake.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace virn
{

MessageThreadWake::MessageThreadWake(std::function<void()> deliverOnMessageThread)
    : juce::Thread("VIRN audio wake"), deliver(std::move(deliverOnMessageThread))
{
    startThread();
}

MessageThreadWake::~MessageThreadWake()
{
    closing.store(true, std::memory_order_release);
    raised.store(1, std::memory_order_release);
    notifyWaiter();
    stopThread(-1);
    cancelPendingUpdate();
}

void MessageThreadWake::wake() noexcept
{
    if (raised.exchange(1, std::memory_order_acq_rel) == 0)
        notifyWaiter();
}

void MessageThreadWake::notifyWaiter() noexcept
{
#if defined(__linux__)
    // The kernel's futex wake: an atomic queue look-up, no user-space lock and no allocation.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&raised), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
    raised.notify_one();
#endif
}

void MessageThreadWake::waitWhileIdle() noexcept
{
    while (raised.load(std::memory_order_acquire) == 0)
    {
#if defined(__linux__)
        // Returns at once when the word is no longer 0, so a wake between the load and the
        // wait is not lost.
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&raised), FUTEX_WAIT_PRIVATE, 0u, nullptr, nullptr, 0);
#else
        raised.wait(0, std::memory_order_acquire);
#endif
    }
}

void MessageThreadWake::run()
{
    for (;;)
    {
        waitWhileIdle();
        if (closing.load(std::memory_order_acquire))
            return;
        // Lowered before the post, so a request raised while the message thread works wakes
        // this thread again rather than being lost.
        raised.store(0, std::memory_order_release);
        triggerAsyncUpdate();
    }
}

void MessageThreadWake::handleAsyncUpdate()
{
    if (deliver)
        deliver();
    delivered.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace virn
