#pragma once

#include "processor/VirnProcessor.h"

namespace virn
{

// Chain A's once-a-second cab log writer.
// STILL A STAND-IN: the cab log itself (its state lines and 8 MiB rotation) is still to be built;
// this timer only keeps its place, instance number and start-up/teardown order.
class VirnProcessor::CabLogger : public juce::Timer
{
public:
    CabLogger(VirnProcessor& ownerProcessor, int instanceNumber) : owner(ownerProcessor), instance(instanceNumber) {}
    ~CabLogger() override { stopTimer(); }

    void timerCallback() override {}

    VirnProcessor& owner;
    const int instance;
};

} // namespace virn
