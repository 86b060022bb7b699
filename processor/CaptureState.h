#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// The amp-capture choice of a chain as it was before an audition, so that RESTORE can put it
// back exactly: the file, the amp choice, the rig's taper and edited mark, the folder being
// stepped through and the full-rig answer. Message thread.
struct CaptureState
{
    bool valid = false;
    juce::String capturePath; // empty when the amp slot held no capture
    float ampModel = 0.0f;    // plain value
    bool hasCapTaper = false;
    juce::var capTaper;
    bool hasRigEdited = false;
    juce::var rigEdited;
    juce::String captureFolder;
    int captureFolderIndex = -1; // kept for the record; a restore finds the index again
    int fullRigChoice = -1;
};

} // namespace virn
