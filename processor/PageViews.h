#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// What the pages show of the amp capture slot, copied out on the message thread.
struct AmpCaptureView
{
    bool loaded = false;        // a capture is installed
    bool includesCab = false;   // its gear type says amp and cab
    bool mayIncludeCab = false; // no gear type, but its name says a cab is in it
    bool slimmable = false;     // FULL / LITE apply
    int fullRigChoice = -1;     // the player's stored answer for a capture that may hold a cab
    int folderCount = 0;        // the capture folder being stepped through
    int folderIndex = -1;
    juce::String folderName;
    juce::String path; // empty when the slot holds no capture
    juce::String name; // the name the CAPTURE face shows
};

// What the CABINET page shows of one cabinet's user IRs: copied under the cab's IR lock and
// used after it is released.
struct CabIrView
{
    bool userIr[2] { false, false };
    juce::String irPath[2];
    int irChannels[2] { 0, 0 };
    int irLength[2] { 0, 0 }; // samples
    double irRate[2] { 0.0, 0.0 };
    float micAlignMs = 0.0f; // Mic 2 against Mic 1, from the cab's auto align
};

// The comparison of CAB A and CAB B the dual-cab view shows; all defaults when there are not
// two cabinets to compare.
struct DualCabAnalysis
{
    bool valid = false;
    int lagSamples = 0;       // CAB B against CAB A
    float levelRatio = 1.0f;  // the gain that brings CAB B to CAB A's 200 Hz - 5 kHz level
    float correlation = 0.0f; // at the best lag, -1..1
    float worstCombDb = 0.0f; // the deepest notch of the matched sum, 0 or below
    float worstCombHz = 0.0f; // the centre of that band, 0 when none
};

// A folder's captures (".nam", sub-folders included, hidden names skipped) in natural order of
// their relative paths, at most maxFiles; truncated tells that more were there. The walk is
// bounded in depth, entries and time, so a huge tree answers quickly. Any thread.
juce::Array<juce::File> listCapturesIn(const juce::File& folder, int maxFiles, bool& truncated);

// True when the path names no user IR of the player's own: empty, the built-in default cab or
// the VIRIVU 810 bass cab. Any thread.
bool isBuiltinCabIrPath(const juce::String& path);

// The speaker label of a speaker code: "BASS CAB", "UNKNOWN", a speaker name or two joined.
juce::String speakerCodeLabel(int code);

} // namespace virn
