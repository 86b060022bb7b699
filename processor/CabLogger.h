#pragma once

#include "processor/VirnProcessor.h"

namespace virn
{

// The cab's running sums as the cab stage publishes them: energies of the signal before and
// after the cab, the same above the monitor's band edge, their cross product and the number of
// samples.
struct CabSums
{
    double in = 0.0, out = 0.0, inTop = 0.0, outTop = 0.0, product = 0.0;
    juce::int64 samples = 0;
};

// What one tick's share of the sums says: levels, the top band's tilt through the cab and how
// alike the two signals are; a cab that barely changes what it gets looks dry.
struct CabLevels
{
    double inDb = -200.0, outDb = -200.0, tiltDb = 0.0, correlation = 0.0;
    bool playing = false, looksDry = false;
};
CabLevels cabLevelsOf(const CabSums& delta);
juce::String cabLevelText(const CabLevels& levels, float levelMatchGain);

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
    // Lines a tick could not write because another process held the log for too long: the next
    // tick writes them first.
    bool holdsUnwrittenLines() const noexcept { return !unwritten.isEmpty(); }

    static juce::File logFile();
    static juce::File oldLogFile();

    // The header of the START line and the state text of a STATE line.
    juce::String header() const;

    CabSums readSums() const;
    juce::String stateText(const CabLevels& levels) const;

    VirnProcessor& owner;
    const int instance;

private:
    bool headerWritten = false;
    juce::StringArray unwritten;
    juce::String lastState;
    CabSums lastSums;
};

} // namespace virn
