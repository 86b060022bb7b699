#pragma once

#include "session/SessionChain.h"

namespace virn
{

class VirnProcessor;

// The session state's view of one chain: what writing and restoring a host's session asks of it,
// answered by the chain's services. Chain A's adapter hands the session chain B's.
// Threads: the thread that saves or restores (the message thread, or a host's session thread
// while it holds the message loop), never the audio thread.
class SessionAdapter final : public SessionChain
{
public:
    explicit SessionAdapter(VirnProcessor& chainToServe) : chain(chainToServe) {}

    juce::AudioProcessorValueTreeState& sessionParameters() override;
    SessionChain* sessionChainB() override;
    bool isSessionChainB() const override;
    void logEvent(const juce::String& text) override;
    void raiseChainFade() override;
    void awaitParameterFreeze() override;
    // The paths of the files the chain plays, all read under the chain's one path lock.
    SessionPaths sessionPaths() const override;

    void setDoublerVersion(const juce::var& heldDbVer, bool doublerOn) override;
    std::atomic<ParameterTarget>* midiControllerMap() override;
    void resetMidiMap() override;
    void clearAmpCapture() override;
    juce::String missingCaptureNotice(const juce::String& storedPath) override;
    void restoreAmpCapture(const juce::File& capture) override;
    void setCaptureFolder(const juce::String& folder) override;
    void clearPedalCapture(int slot) override;
    void restorePedalCapture(int slot, const juce::File& capture) override;
    void restoreCabIr(int mic, const juce::File& ir) override;
    void clearCabIr(int mic) override;
    void restoreCabBIr(int mic, const juce::File& ir) override;
    void dropCabBIr(int mic) override;
    void restoreSpaceIr(const juce::File& ir) override;
    void clearSpaceIr() override;
    void setSavedGuitarCab(const std::array<juce::String, 2>& paths, const std::array<float, 5>& values) override;
    void setPendingStatusNotice(const juce::String& text) override;
    void dropPendingStatusNotice() override;
    void migrateOrbitShimmer(int formatVersion) override;
    void migrateRigIdentity() override;
    void migrateMenuGroups() override;
    std::vector<SessionFactoryRig> sessionFactoryRigs() override;
    void loadFactoryRigChainB(int index) override;
    void migrateRovavuradSession() override;
    void applyParamsToDsp() override;
    void startMatchRemeasure(float matchDb) override;

private:
    VirnProcessor& chain;
};

} // namespace virn
