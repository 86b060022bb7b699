#pragma once

#include "params/ParameterLookup.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace virn
{

// What one chain's session state carries beside its parameter tree: the files it plays
// and the remembered guitar cab. Copied out of the chain in one go by the writer.
struct SessionPaths
{
    juce::String ampCapture;
    std::array<juce::String, 4> pedalCaptures;
    std::array<juce::String, 2> cabAIr;
    std::array<juce::String, 2> cabBIr;
    std::array<juce::String, 2> savedGuitarCab;
    std::array<float, 5> savedGuitarCabValues { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    juce::String spaceIr;
    juce::String captureFolder;
    int captureFolderCount = 0;
    int captureFolderIndex = -1;
};

// A factory rig as the session restore compares it: display name, amp capture file name
// and the pedal capture of slot 1 (both empty when the rig has none).
struct SessionFactoryRig
{
    juce::String name;
    juce::String ampCapture;
    juce::String pedalCapture;
};

// The services of one chain that writing and restoring the session state rest on.
// The processor implements it; every call comes on the thread that saves or restores
// (the message thread, or the host's session thread), never on the audio thread.
class SessionChain
{
public:
    virtual ~SessionChain() = default;

    virtual juce::AudioProcessorValueTreeState& sessionParameters() = 0;
    // Chain A's own chain B, or null (on chain B, or while none exists).
    virtual SessionChain* sessionChainB() = 0;
    virtual bool isSessionChainB() const = 0;

    virtual void logEvent(const juce::String& text) = 0;
    // Raises this chain's fade request only.
    virtual void raiseChainFade() = 0;
    // After the fades are raised and before any setting changes: returns once the audio thread
    // plays the settings from before the restore (at once when no audio runs).
    virtual void awaitParameterFreeze() {}
    virtual SessionPaths sessionPaths() const = 0;

    // Restore services, in the order the restore calls them.
    virtual void setDoublerVersion(const juce::var& heldDbVer, bool doublerOn);
    virtual std::atomic<ParameterTarget>* midiControllerMap() { return nullptr; } // 128 entries, chain A only
    virtual void resetMidiMap() {}
    // Chain B's global stages follow chain A: chain B's gate, input gain, EQs, delay, reverb,
    // VOICELAB, output gain and dual switch off, stereo on, and chain A's input calibration,
    // oversampling and capture quality copied. Nothing without a chain B. The restore runs it;
    // the processor also does at construction and at every preparation.
    void syncChainBGlobals();

    virtual void clearAmpCapture() = 0;
    // Switches a CAPTURE amp to a built-in one; returns the notice for the player.
    virtual juce::String missingCaptureNotice(const juce::String& storedPath) = 0;
    // Loads into the amp slot and books it without switching the amp to CAPTURE.
    virtual void restoreAmpCapture(const juce::File& capture) = 0;
    virtual void setCaptureFolder(const juce::String& folder) = 0;
    virtual void clearPedalCapture(int slot) = 0; // slot emptied, path emptied, change sent
    virtual void restorePedalCapture(int slot, const juce::File& capture) = 0; // path kept on failure
    virtual void restoreCabIr(int mic, const juce::File& ir) = 0;
    virtual void clearCabIr(int mic) = 0;
    virtual void restoreCabBIr(int mic, const juce::File& ir) = 0;
    virtual void dropCabBIr(int mic) = 0; // built-in IR, path emptied, match forced
    virtual void restoreSpaceIr(const juce::File& ir) = 0;
    virtual void clearSpaceIr() = 0;
    virtual void setSavedGuitarCab(const std::array<juce::String, 2>& paths, const std::array<float, 5>& values) = 0;
    // Leaves a notice for the player beside those already left by this restore; chain B's
    // reach the editor together with chain A's.
    virtual void setPendingStatusNotice(const juce::String&) {}
    // A restore of chain A starts without the notices of what played before it (an earlier
    // session, the default rig): they speak of files the restored session may not use.
    virtual void dropPendingStatusNotice() {}

    // Rig-state steps after the files; each defaults to nothing where that part of the
    // program does not exist yet.
    virtual void migrateOrbitShimmer(int formatVersion) { juce::ignoreUnused(formatVersion); }
    virtual void migrateRigIdentity() {}
    // Menu-group selections that still name the retired COUNTRY group, in the restored state
    // and in the player's settings.
    virtual void migrateMenuGroups() {}
    virtual std::vector<SessionFactoryRig> sessionFactoryRigs() { return {}; }
    virtual void loadFactoryRigChainB(int index) { juce::ignoreUnused(index); }
    virtual void migrateRovavuradSession() {}
    virtual void applyParamsToDsp() {}
    // Starts the background loudness re-measure of a stale match (chain A only).
    virtual void startMatchRemeasure(float matchDb) { juce::ignoreUnused(matchDb); }

    // Where embedded files are unpacked; tests point it at a scratch folder.
    virtual juce::File recoveredFilesFolder() const;
};

} // namespace virn
