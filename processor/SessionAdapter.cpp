/*
 * Answers the session code's questions and orders for one chain by passing them to that chain's
 * processor and its capture, cabinet, rig and MIDI services. The adapter keeps no state beyond the
 * reference to the chain, so what it reports is what the chain holds at that moment. Saving reads
 * the paths as one set; restoring goes item by item, through a load or a clear call for each slot
 * or mic. Most load errors end here, since the restore methods return nothing.
 */
#include "processor/SessionAdapter.h"

#include "processor/VirnProcessor.h"
#include "rig/CountryGroupMigration.h"
#include "rig/FactoryRig.h"

namespace virn
{

juce::AudioProcessorValueTreeState& SessionAdapter::sessionParameters() { return chain.parameters; }

// Null while the chain has no chain B, so callers must test it. The object pointed to is reached
// through chain B's processor and must not be used after that processor is gone.
SessionChain* SessionAdapter::sessionChainB() { return chain.chainB != nullptr ? &chain.chainB->session() : nullptr; }

bool SessionAdapter::isSessionChainB() const { return chain.isChainB; }
void SessionAdapter::logEvent(const juce::String& text) { chain.logEvent(text); }
void SessionAdapter::raiseChainFade() { chain.raiseChainFade(); }

void SessionAdapter::awaitParameterFreeze() { chain.awaitParameterFreeze(); }

SessionPaths SessionAdapter::sessionPaths() const
{
    // Held until the return, so the capture, cabinet and folder entries are copied in one hold of
    // the lock rather than one by one.
    const juce::ScopedLock lock(chain.pathLock);
    SessionPaths p;
    const auto ampCapture = chain.captures().loadedAmpCapture();
    // A default-constructed File stands for no capture and becomes an empty string; the capture
    // folder below follows the same rule.
    p.ampCapture = ampCapture == juce::File() ? juce::String() : ampCapture.getFullPathName();
    for (int i = 0; i < 4; ++i)
        p.pedalCaptures[size_t(i)] = chain.captures().pedalCapturePath(i);
    chain.cabinets().copyPaths(p);
    const auto folder = chain.captures().captureFolderPlace();
    p.captureFolder = folder.folder == juce::File() ? juce::String() : folder.folder.getFullPathName();
    p.captureFolderCount = folder.count;
    p.captureFolderIndex = folder.index;
    return p;
}

void SessionAdapter::setDoublerVersion(const juce::var& heldDbVer, bool doublerOn)
{
    chain.setDoublerVersion(heldDbVer, doublerOn);
}

std::atomic<ParameterTarget>* SessionAdapter::midiControllerMap() { return chain.midiControllerMap(); }
void SessionAdapter::resetMidiMap() { chain.midi().resetMidiMap(); }
void SessionAdapter::clearAmpCapture() { chain.captures().clearAmpCapture(); }

juce::String SessionAdapter::missingCaptureNotice(const juce::String& storedPath)
{
    // Filled through the out-parameter; it comes back empty if the call writes nothing to it.
    juce::String message;
    chain.captures().fallBackFromMissingCapture(message, storedPath);
    return message;
}

void SessionAdapter::restoreAmpCapture(const juce::File& capture)
{
    // The order matters: the load fills error, and the follow-up call takes that text to learn how
    // the load went. Its own result text is dropped.
    juce::String error, result;
    chain.ampSlot.loadCapture(error, capture);
    chain.captures().onAmpCaptureLoaded(result, capture, error, false);
}

void SessionAdapter::setCaptureFolder(const juce::String& folder) { chain.captures().setCaptureFolder(folder); }
void SessionAdapter::clearPedalCapture(int slot) { chain.captures().clearPedalCapture(slot); }

void SessionAdapter::restorePedalCapture(int slot, const juce::File& capture)
{
    chain.captures().loadPedalCapture(slot, capture);
}

void SessionAdapter::restoreCabIr(int mic, const juce::File& ir)
{
    juce::String error;
    chain.cabinets().loadCabIr(error, mic, ir);
}

void SessionAdapter::clearCabIr(int mic) { chain.cabinets().clearCabIr(mic); }

void SessionAdapter::restoreCabBIr(int mic, const juce::File& ir)
{
    // The file comes before the mic here, the reverse of loadCabIr.
    juce::String error;
    chain.cabinets().loadCabBIr(error, ir, mic);
}

void SessionAdapter::dropCabBIr(int mic) { chain.cabinets().clearCabBIr(mic); }

void SessionAdapter::restoreSpaceIr(const juce::File& ir)
{
    juce::String error;
    chain.cabinets().loadSpaceIr(error, ir);
}

void SessionAdapter::clearSpaceIr() { chain.cabinets().removeSpaceIr(); }

void SessionAdapter::setSavedGuitarCab(const std::array<juce::String, 2>& paths, const std::array<float, 5>& values)
{
    chain.cabinets().setSavedGuitarCab(paths, values);
}

// Only chain A's editor takes notices: chain B's own would never be shown.
void SessionAdapter::setPendingStatusNotice(const juce::String& text)
{
    // A chain B without a chain A pointer falls back to itself, so the reference is valid in
    // either case.
    auto& shown = chain.isChainB && chain.chainA != nullptr ? *chain.chainA : chain;
    shown.addPendingStatusNotice(text);
}

// Acts on this adapter's own chain, without the redirect to chain A used above.
void SessionAdapter::dropPendingStatusNotice() { chain.setPendingStatusNotice({}); }
void SessionAdapter::migrateOrbitShimmer(int formatVersion) { chain.migrateOrbitShimmer(formatVersion); }
void SessionAdapter::migrateRigIdentity() { chain.migrateRigIdentity(); }

// A host that never opens the window would otherwise keep the retired group in every session
// it saves, and the settings file keep it until the rig bar is next built.
void SessionAdapter::migrateMenuGroups()
{
    migrateCountryGroup(chain.parameters.state);
    migrateCountryGroupSettings();
}

std::vector<SessionFactoryRig> SessionAdapter::sessionFactoryRigs()
{
    // Keeps the order of factoryRigs(), so an index means the same rig in both lists.
    std::vector<SessionFactoryRig> rigs;
    for (const auto& r : factoryRigs())
        rigs.push_back({ r.name, r.captureFile, r.pedalCaptureFile });
    return rigs;
}

void SessionAdapter::loadFactoryRigChainB(int index) { chain.rigs().loadFactoryRigChainB(index); }
void SessionAdapter::migrateRovavuradSession() { chain.migrateRovavuradSession(); }
void SessionAdapter::applyParamsToDsp() { chain.applyParamsToDsp(); }
// The match value passed in is ignored: the rig service gets no argument and works from its own
// state.
void SessionAdapter::startMatchRemeasure(float) { chain.rigs().remeasureStaleMatch(); }

} // namespace virn
