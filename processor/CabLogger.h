#pragma once

#include "processor/VirnProcessor.h"

namespace virn
{

// Chain A's once-a-second diagnostic log, "Library/Logs/VIRN-cab.log" below the user's home
// folder: a START line with a header on the first tick, then every event line gathered since
// the last tick and a STATE line whenever the state text changed. The file is opened only on
// ticks that have lines, and rotated to "VIRN-cab.old.log" once it is larger than 8 MiB.
// Message thread (its timer); nothing is written at destruction.
class VirnProcessor::CabLogger : public juce::Timer
{
public:
    static constexpr juce::int64 rotateAboveBytes = juce::int64(8) * 1024 * 1024;

    CabLogger(VirnProcessor& ownerProcessor, int instanceNumber) : owner(ownerProcessor), instance(instanceNumber) {}
    ~CabLogger() override { stopTimer(); }

    void timerCallback() override { tick(); }
    // One tick, as the timer runs it (the tests call it directly).
    void tick();

    static juce::File logFile();
    static juce::File oldLogFile();

    // The header of the START line and the state text of a STATE line.
    juce::String header() const;
    juce::String stateText() const;

    VirnProcessor& owner;
    const int instance;

private:
    bool headerWritten = false;
    juce::String lastState;
};

} // namespace virn
