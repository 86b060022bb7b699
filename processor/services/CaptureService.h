#pragma once

#include "engines/capture/CaptureInfo.h"
#include "engines/capture/NamSlot.h"
#include "processor/AmpCaptureLoader.h"
#include "processor/CaptureState.h"
#include "processor/PageViews.h"
#include "processor/interfaces/CaptureControls.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace virn
{
class VirnProcessor;
namespace test
{
struct ProcessorProbe;
}

// The chain's captures: the amp capture and its folder, the four capture pedals, the built-in amps' captures and the
// capture browser's audition.
//
// Threads: every call is made on the message thread (or on the host's thread during a session restore, and on the
// thread of a private processor that no device renders), except where a declaration says otherwise. The paths and
// the folder listing are guarded by the chain's pathLock, so any thread but the audio thread may read them; the
// audio thread reads nothing of the service: it plays the slots and the full-rig answer, which stay on the chain.
// The prepared capture the interface holds between the browser's loader and the install.
class PreparedAmpCapture
{
public:
    NamSlot::Prepared capture;
};

class CaptureService final : public CaptureControls
{
public:
    explicit CaptureService(VirnProcessor& chainToServe) : chain(chainToServe) {}

    // Amp-capture bookkeeping.
    void onAmpCaptureLoaded(juce::String& result, const juce::File& capture, juce::String& error,
                            bool switchAmpToCapture);
    void clearAmpCapture() override;
    void setCaptureFolder(const juce::String& folder);
    void fallBackFromMissingCapture(juce::String& messageOut, const juce::String& capturePath);
    void setFullRigChoice(bool fullRig) override;
    juce::String loadPedalCapture(int slot, const juce::File& file) override; // error text, empty on success
    // The same with `built`, the file's capture built off the message thread for this slot;
    // without one (null) it is built here.
    juce::String loadPedalCapture(int slot, const juce::File& file, NamSlot::Prepared* built);
    std::shared_ptr<PreparedAmpCapture> preparePedalCapture(int slot, const juce::File& file) const override;
    juce::String installPedalCapture(int slot, const juce::File& file, PreparedAmpCapture* prepared) override;
    uint32_t rigArrivals() const noexcept override { return rigArrivalCount.load(); }
    // Every rig load and session restore counts itself here (any thread but the audio one).
    void noteRigArrival() noexcept { ++rigArrivalCount; }
    int getFullRigChoice() const noexcept override;
    // Empties a capture pedal's slot and forgets its path.
    void clearPedalCapture(int slot);
    // The capture folder listing goes, as a rig that brings its own capture starts without one.
    void forgetCaptureFolder();

    // The amp slot goes to the newest request for it, the AMP page's capture loads and the rig
    // road's loads alike, in whatever order they answer: a load claims the slot when it is asked
    // for and installs its capture only while it still holds it. Any thread but the audio
    // thread: a session restore claims it on the host's thread.
    uint32_t claimAmpSlot() noexcept override { return ++ampSlotClaims; }
    bool holdsAmpSlot(uint32_t claim) const noexcept override { return claim == ampSlotClaims.load(); }

    // The paths the rig and session writers store, each read under pathLock (a writer that
    // reads them all together holds it around the calls).
    juce::File loadedAmpCapture() const; // juce::File() when none is loaded
    juce::String pedalCapturePath(int slot) const override;
    struct FolderPlace
    {
        juce::File folder;
        int count = 0; // the captures listed; 0 when no folder is being stepped through
        int index = -1;
    };
    FolderPlace captureFolderPlace() const;

    // The error of the last capture load (empty after a success). Any thread but the audio one.
    juce::String getLastCaptureMessage() const;
    void setLastCaptureMessage(const juce::String& message);

    // The capture browser's audition: a snapshot of the amp-capture choice, and putting it back
    // with the rig's capture already prepared off the message thread (the install error, empty
    // when nothing failed; the amp slot is then left empty while the rest is restored all the
    // same).
    void saveCaptureState(CaptureState& out) const override;
    juce::String restoreCaptureState(const CaptureState& state, NamSlot::Prepared& rigCapture);
    juce::String restoreCaptureState(const CaptureState& state, PreparedAmpCapture* rigCapture) override;
    // A newly picked capture plays with the present taper; rigs keep the taper stored with them.
    void useCurrentCaptureTaper() override;

    // AMP page services. Captures are read, checked and built on the amp capture loader's
    // thread; each answer comes back on the message thread after the chain was faded and the
    // capture installed (or with the reason none loaded).
    AmpCaptureView ampCaptureView() const override;
    CaptureInfo ampCaptureInfo() const override;
    // The loaded capture brings its own cab and the smart bypass takes the program's cab out.
    bool captureSuppliesCab() const override;
    void loadAmpCaptureAsync(const juce::File& file, AmpCaptureDone done) override;
    // false when there is no capture folder to step through
    bool stepAmpCaptureAsync(int direction, AmpCaptureDone done) override;
    // the first capture of the folder (and its sub-folders) that loads plays
    void loadCaptureFolderAsync(const juce::File& folder, AmpCaptureDone done) override;
    // Message thread: a capture of the three above still being built is installed now, waiting
    // up to timeoutMs for it; false when the wait ran out.
    bool finishPendingAmpCapture(int timeoutMs);

    // What the capture browser reads and does: prepareAmpCapture reads and builds a capture for
    // the amp slot without touching it (any thread but the audio one; a failure, memory
    // included, is the record's error); installAmpCapture plays it on CAPTURE under the chain
    // fade with the present taper and answers the error, empty on success.
    std::shared_ptr<PreparedAmpCapture> prepareAmpCapture(const juce::File& file) const override;
    juce::String preparedCaptureFailure(const PreparedAmpCapture& prepared) const override;
    juce::String installAmpCapture(const juce::File& file, PreparedAmpCapture& prepared) override;

    // The PRE FX board's capture pedals. The LITE marks live in chain A's "pcapLite", which both
    // chains play from. Removing a capture retires its model through the slot (freed off the
    // audio thread) and drops the slot's LITE mark, so a later capture starts at its full size.
    bool hasPedalCapture(int slot) const override;
    CaptureInfo pedalCaptureInfo(int slot) const override; // empty when the slot is out of range
    bool isPedalCaptureLite(int slot) const override;
    void setPedalCaptureLite(int slot, bool lite) override;
    void removePedalCapture(int slot) override;
    // The .nam files beside the slot's capture (its own included) in natural name order; empty
    // when the slot has none. Lists one folder, so callers keep it off the message thread. Any
    // thread but the audio thread.
    juce::Array<juce::File> pedalCaptureSiblings(int slot) const override;
    // Whether the slot's capture plays like an amp (its type label names an amp or a full rig),
    // so that adding it moves it in front of the built-in pedals.
    bool pedalCapturePlaysLikeAnAmp(int slot) const override;
    // The kind of the slot's capture as the board prints it ("PEDAL", "AMP + CAB", "CAPTURE").
    juce::String pedalCaptureTypeLabel(int slot) const override;
    // A capture pedal just loaded into a slot moves to the front of the board unless the player
    // placed it elsewhere.
    void movePedalCaptureToFront(int slot) override;

    // Loads the embedded captures into this chain's builtinAmpSlots the first time it is called
    // and does nothing afterwards; prepareToPlay calls it, a caller that needs them sooner may.
    // Any thread but the audio thread; a second caller waits for the first one's load.
    void loadBuiltinAmpCapturesOnce();
    bool builtinAmpCapturesLoaded() const noexcept { return builtinCapturesLoaded.load(); }

private:
    friend struct test::ProcessorProbe;

    void loadBuiltinAmpCaptures(); // the load itself, for loadBuiltinAmpCapturesOnce

    VirnProcessor& chain;

    // Amp-capture bookkeeping beside the amp slot: the folder the AMP page steps through. The
    // paths are guarded by chain.pathLock.
    juce::File ampCaptureFile;
    juce::File captureFolder;
    juce::StringArray captureFolderFiles;
    int captureFolderIndex = -1;
    bool keepCaptureFolder = false; // a load from within the folder keeps the listing
    std::atomic<uint32_t> ampSlotClaims { 0 };
    std::atomic<uint32_t> rigArrivalCount { 0 };
    juce::String pedalCapturePaths[4];
    juce::String lastCaptureMessage; // under chain.pathLock

    // Whether this chain's built-in amp captures were loaded (set under builtinCaptureLock, which
    // the load holds).
    juce::CriticalSection builtinCaptureLock;
    std::atomic<bool> builtinCapturesLoaded { false };

    // The AMP page's capture loads, made on first use; declared last so that it is destroyed
    // first, its thread joined before the bookkeeping its answers write.
    struct AmpCaptureRequest;
    void finishAmpCaptureLoad(std::shared_ptr<AmpCaptureRequest> request, AmpCaptureLoader::Result result);
    AmpCaptureLoader& ampLoader();
    std::unique_ptr<AmpCaptureLoader> ampCaptureLoader;
};

} // namespace virn
