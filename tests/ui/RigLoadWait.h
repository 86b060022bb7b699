#pragma once

#include "processor/VirnProcessor.h"

#include <juce_events/juce_events.h>

namespace virn::test
{

// Runs the real message loop until the processor's asynchronous rig load has installed its
// files and answered; false when it has not within the deadline.
inline bool waitForRigFiles(VirnProcessor& processor, int timeoutMilliseconds = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMilliseconds);
    while (processor.rigs().rigFilesPending())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

} // namespace virn::test
