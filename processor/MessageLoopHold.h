#pragma once

#include <juce_events/juce_events.h>

namespace virn
{

// Holds the message loop still for as long as it lives, when it is made on a thread other than
// the message thread. A host may save or restore the session on a thread of its own (a Linux
// VST3 host does so while the plug-in's own message thread runs its updates and timers on the
// same state tree); with the loop held, the work runs as if it were on the message thread.
// The wait is bounded: a loop that does not answer in time (a host that blocks its message
// thread while it waits for this one) is not held, and the work goes on without the hold rather
// than hanging the host.
class MessageLoopHold
{
public:
    // Not wanted (a headless processor's work, say), it holds nothing.
    explicit MessageLoopHold(bool wanted = true, int timeoutMilliseconds = 5000);

    MessageLoopHold(const MessageLoopHold&) = delete;
    MessageLoopHold& operator=(const MessageLoopHold&) = delete;

    // True when this hold took the loop; false when not wanted, on the message thread itself,
    // without a message manager, on a thread that already holds the loop, and when the wait
    // timed out.
    bool isHeld() const noexcept { return held; }

private:
    juce::MessageManager::Lock lock; // its destructor lets the loop go
    bool held = false;
};

} // namespace virn
