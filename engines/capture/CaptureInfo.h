#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Display record of a capture, copied out of a slot for the pages and the renderer.
// Copies share their strings (reference-counted).
struct CaptureInfo
{
    // The capture's catalogue entry, empty when it has none.
    juce::String title, category, vibe, gear, credit, source;
    juce::String path; // full path of the capture file
    juce::String name; // name shown for the capture
    juce::String gearMake, gearModel, gearType, toneType;
    juce::String architecture; // the file's "architecture"
    juce::String version;      // the file's "version"
    juce::String modeledBy;
    juce::String modelClass; // "A2" for a slimmable model, otherwise "A1"
    bool slimmable = false;
    bool fullRig = false;   // amp and cab by gear type
    bool cabInName = false; // no gear type, but the name says a cab is included
    bool inputLevelKnown = false;
    double inputLevelDbu = 0.0;
    bool loudnessKnown = false;
    double loudness = 0.0;
    double sampleRate = 48000.0; // the rate the model was trained at

    bool operator==(const CaptureInfo&) const = default;
};

// The flags and numbers of a CaptureInfo without its strings: what the audio thread may copy.
struct CaptureFlags
{
    bool slimmable = false;
    bool fullRig = false;
    bool cabInName = false;
    bool inputLevelKnown = false;
    double inputLevelDbu = 0.0;
    bool loudnessKnown = false;
    double loudness = 0.0;
    double sampleRate = 48000.0;
};

} // namespace virn
