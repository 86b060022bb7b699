#pragma once

#include "engines/capture/CaptureInfo.h"
#include "processor/CaptureState.h"
#include "processor/PageViews.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace virn
{

// A capture read and built for the amp slot or a capture pedal's slot off the message thread,
// not yet playing; only the capture service looks inside.
class PreparedAmpCapture;

// What the interface asks of a chain's captures: the amp capture and its folder, the capture
// pedals and the capture browser's audition. Message thread, unless a declaration says otherwise;
// the answers of the asynchronous loads come later on the message thread.
class CaptureControls
{
public:
    virtual ~CaptureControls() = default;

    virtual AmpCaptureView ampCaptureView() const = 0;
    virtual CaptureInfo ampCaptureInfo() const = 0;
    // The loaded capture brings its own cab and the smart bypass takes the program's cab out.
    virtual bool captureSuppliesCab() const = 0;
    virtual void clearAmpCapture() = 0;
    virtual int getFullRigChoice() const noexcept = 0;
    virtual void setFullRigChoice(bool fullRig) = 0;
    // A newly picked capture plays with the present taper; rigs keep the taper stored with them.
    virtual void useCurrentCaptureTaper() = 0;

    struct AmpCaptureOutcome
    {
        bool loaded = false;
        juce::File file;
        int position = -1;       // in the capture folder, for steps and folder loads
        int listed = 0;          // a folder load's capture count
        juce::String error;      // empty when loaded
        bool superseded = false; // a rig load asked for later took the slot: nothing was installed
    };
    using AmpCaptureDone = std::function<void(const AmpCaptureOutcome&)>;
    virtual void loadAmpCaptureAsync(const juce::File& file, AmpCaptureDone done) = 0;
    // false when there is no capture folder to step through
    virtual bool stepAmpCaptureAsync(int direction, AmpCaptureDone done) = 0;
    // the first capture of the folder (and its sub-folders) that loads plays
    virtual void loadCaptureFolderAsync(const juce::File& folder, AmpCaptureDone done) = 0;

    // The capture browser's audition. prepareAmpCapture reads and builds a capture without
    // touching the slot (any thread but the audio one; it always answers an object, whose
    // failure says what went wrong); installAmpCapture plays it on CAPTURE and answers the
    // error, empty on success. restoreCaptureState puts a snapshot back with the rig's capture
    // already prepared (null: the rig had none) and answers the install error.
    virtual std::shared_ptr<PreparedAmpCapture> prepareAmpCapture(const juce::File& file) const = 0;
    virtual juce::String preparedCaptureFailure(const PreparedAmpCapture& prepared) const = 0; // empty: it built
    virtual juce::String installAmpCapture(const juce::File& file, PreparedAmpCapture& prepared) = 0;
    virtual void saveCaptureState(CaptureState& out) const = 0;
    virtual juce::String restoreCaptureState(const CaptureState& state, PreparedAmpCapture* rigCapture) = 0;
    // The amp slot goes to the newest request for it. An audition claims it like any capture
    // load; a rig, a session or a capture load asked for later takes it over, and the audition's
    // snapshot then belongs to a rig that is no longer there.
    virtual uint32_t claimAmpSlot() noexcept = 0;
    virtual bool holdsAmpSlot(uint32_t claim) const noexcept = 0;

    // The PRE FX board's capture pedals, slots 0..3.
    virtual bool hasPedalCapture(int slot) const = 0;
    virtual CaptureInfo pedalCaptureInfo(int slot) const = 0; // empty when the slot is out of range
    virtual juce::String pedalCapturePath(int slot) const = 0;
    virtual juce::String pedalCaptureTypeLabel(int slot) const = 0; // "PEDAL", "AMP + CAB", "CAPTURE"
    virtual bool isPedalCaptureLite(int slot) const = 0;
    virtual void setPedalCaptureLite(int slot, bool lite) = 0;
    virtual void removePedalCapture(int slot) = 0;
    // Loads a capture into the slot (the page's worker thread or the message thread); the error
    // text, empty on success.
    virtual juce::String loadPedalCapture(int slot, const juce::File& file) = 0;
    // The same load in two halves, so that the slot changes only on the message thread, where
    // rigs arrive too: preparePedalCapture reads and builds the file for the slot without
    // touching it (any thread but the audio one; a failure is the record's error), and
    // installPedalCapture plays it (the error text, empty on success). rigArrivals counts the
    // rigs and sessions put in place, so that a load asked for before one of them can be
    // dropped instead of landing in the rig that arrived.
    virtual std::shared_ptr<PreparedAmpCapture> preparePedalCapture(int slot, const juce::File& file) const = 0;
    // A null record builds the file here, on the calling thread.
    virtual juce::String installPedalCapture(int slot, const juce::File& file, PreparedAmpCapture* prepared) = 0;
    virtual uint32_t rigArrivals() const noexcept = 0;
    // The .nam files beside the slot's capture (its own included) in natural name order; empty
    // when the slot has none. Lists one folder, so callers keep it off the message thread.
    virtual juce::Array<juce::File> pedalCaptureSiblings(int slot) const = 0;
    // Whether the slot's capture plays like an amp (its type names an amp or a full rig), so
    // that adding it moves it in front of the built-in pedals.
    virtual bool pedalCapturePlaysLikeAnAmp(int slot) const = 0;
    // A capture pedal just loaded moves to the front of the board unless the player placed it.
    virtual void movePedalCaptureToFront(int slot) = 0;
};

} // namespace virn
