#include "engines/NamSlot.h"

namespace virn
{

// Stand-in: no capture can be played until the capture engine is built.
void NamSlot::loadCapture(juce::String& error, const juce::File& file)
{
    error = file.existsAsFile() ? juce::String("Captures cannot be played in this build yet.")
                                : juce::String("Capture file not found.");
}

void NamSlot::clear()
{
    ++installCount;
    hasCapture.store(false);
    fullRig.store(false);
    cabInName.store(false);
}

void NamSlot::prepare(double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlock = juce::jmax(32, maxBlockSize);
}

} // namespace virn
