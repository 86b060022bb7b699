#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace virn
{

// The standalone program's settings (the audio set-up, the input mute, the last state), kept in
// the framework's properties-file form so that files earlier builds wrote still read the same.
// It is read through the framework's reader, but written whole or not at all: the framework's
// own save goes through XmlElement::writeTo, which does not look at a short last write (a full
// disk) and then moves a cut file over the good one, losing the player's audio set-up.
class SettingsFile final : public juce::PropertySet, private juce::Timer
{
public:
    // Reads the file if there is one (checked first with checkSettingsFile by the caller). With
    // mayWrite false nothing is ever written to it. Message thread.
    SettingsFile(const juce::File& file, bool mayWrite);
    // Writes what is not on the disk yet.
    ~SettingsFile() override;

    // True when nothing is left to write afterwards; a failed write keeps the earlier file as it
    // was and is tried again at the next change or save. Message thread.
    bool saveIfNeeded();
    bool save();
    bool needsToBeSaved() const;

    const juce::File& getFile() const noexcept { return file; }

protected:
    // Values change in bursts (the holder stores the device set-up and the state together): the
    // write waits a few seconds for the burst to end.
    void propertyChanged() override;

private:
    void timerCallback() override;

    const juce::File file;
    const bool mayWrite;
    bool needsWriting = false;
    juce::uint64 changes = 0;
};

} // namespace virn
