#pragma once

#include "dsp/reverb/ReverbIrLoader.h"
#include "engines/cab/MicTone.h"
#include "processor/PageViews.h"

#include <juce_core/juce_core.h>

namespace virn
{

// What the interface asks of a chain's cabinets: the mic IRs of CAB A and CAB B, their tone,
// the A/B comparison and the reverb's space IR. Message thread; the mic tones and the paths
// only read.
class CabinetControls
{
public:
    virtual ~CabinetControls() = default;

    virtual void loadCabIr(juce::String& error, int mic, const juce::File& ir) = 0;
    virtual void clearCabIr(int mic) = 0;
    virtual void loadCabBIr(juce::String& error, const juce::File& ir, int mic) = 0;
    virtual void clearCabBIr(int mic) = 0;
    virtual bool loadDefaultCab(bool rememberFirst) = 0;
    // DEFAULT CAB keeps the player's own IRs to give back.
    virtual void rememberGuitarCab() = 0;
    virtual bool restoreGuitarCab() = 0;
    virtual bool hasRememberedGuitarCab() const = 0;
    virtual bool hasBassCabIr() const = 0;

    virtual CabIrView cabIrView(int cab) const = 0; // cab 0 CAB A, 1 CAB B
    virtual DualCabAnalysis dualCabAnalysis() const = 0;
    virtual bool cabAPlaysBuiltinIrs() const = 0; // both CAB A mics on built-in (or VIRIVU 810) IRs
    virtual MicTone micToneCabA(int mic) const = 0;
    virtual MicTone micToneCabB(int mic) const = 0;

    // The space IR in two halves, so that a page can read the file on a worker: the read (any
    // thread but the audio thread; the message for the player, empty when it is fine), then the
    // hand-over on the message thread, which only reports when error is not empty.
    virtual juce::String readSpaceIr(const juce::File& ir, ReverbIr& read) const = 0;
    virtual void installSpaceIr(juce::String& error, const juce::File& ir, const ReverbIr& read) = 0;
    virtual juce::String getSpaceIrPath() const = 0;
    virtual void removeSpaceIr() = 0;
};

} // namespace virn
