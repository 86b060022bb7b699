#pragma once

#include "processor/RigLevelMeasure.h"
#include "processor/interfaces/RigControls.h"
#include "rig/PedalOrder.h"
#include "rig/RigLoadReport.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

namespace virn
{
class VirnProcessor;
namespace test
{
struct ProcessorProbe;
}

// The rig road: rig trees in and out, factory and default rigs, and chain A's loudness match.
// Every call comes on the message thread, or on the thread of a private processor that no
// device renders (an offline render, a loudness measurement). Rig-level settings live in the
// chain's state tree; the processor's parameter push publishes them for the audio thread, which
// reads nothing of this service. Chain B's global stages follow chain A through
// SessionChain::syncChainBGlobals.
class RigService final : public RigControls
{
public:
    explicit RigService(VirnProcessor& chainToServe) : chain(chainToServe) {}
    ~RigService();

    // Loads factory rig `index` on chain A, then sets chain B up for it; the problems met, one
    // per line (empty when none). Chain A only.
    juce::String loadFactoryRig(int index);
    // Chain B for factory rig `index` (negative: chain B back to the base rig). Chain A only.
    void loadFactoryRigChainB(int index);
    // The user's default rig file; false when none is set or it can not be read.
    bool loadDefaultRig() override;
    // A rig tree from a user's file: logs the load, switches the loudness match on, applies.
    void applyUserRig(juce::String& message, const juce::ValueTree& rig) override;
    // Applies a "VIRN_RIG" tree to this chain (and chain B from its CHAIN_B child). message is
    // always set: empty, "Not a VIRN rig file", or the files that were missing or failed.
    void applyRigTree(juce::String& message, const juce::ValueTree& rig) override;
    // A new rig tree of this chain (and chain B), sharing nothing with the processor.
    juce::ValueTree makeRigTree(const juce::String& name) const override;
    PedalOrder getPedalOrder() const override;
    PostOrder getPostOrder() const override;
    // A short text that changes with every rig parameter, the rig's files, the standalone
    // program's tempo and chain B's own key, and with nothing else: the rig bar's edited mark.
    // Compared only within one run, never stored.
    juce::String rigSnapshotKey() const override;
    // Asks for the fade of this chain and of chain B, ahead of a change both would click on.
    // Any thread: it only raises the two fade requests, so the capture loads of a session
    // restore call it on the host's thread too.
    void raiseBothFades();

    // The loudness match of chain A. setMatchDb makes a gain audible at once. A restored
    // session whose positive gain came from an older measurement is measured again on
    // matchPool's worker; the result only ever lowers a gain nobody changed meanwhile.
    // measureRigLevelAsync measures any rig tree there and answers on the message thread
    // (never when the processor is gone).
    void setMatchDb(float gainDb) override;
    void remeasureStaleMatch();
    void measureRigLevelAsync(const juce::ValueTree& rig, std::function<void(const RigLevel&)> done) override;
    // Ends the measurements for good: no answer comes after it, and a running one stops at its
    // next block. The processor's destructor calls it before it tears anything else down.
    void stopMeasurements();

private:
    friend struct test::ProcessorProbe;

    // The rig road's steps.
    void applyRigTreeInto(RigLoadReport& report, const juce::ValueTree& rig);
    void applyRigParameters(const juce::ValueTree& rig);
    void restoreRigFiles(const juce::ValueTree& files, RigLoadReport& report);
    void clearPedalSlotAndSwitch(int slot);

    VirnProcessor& chain;

    // Loudness measurements of chain A, one at a time on their own worker; a job and its answer
    // test `alive` first, since either may outlive the processor.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<juce::ThreadPool> matchPool;
    void queueLevelJob(const juce::ValueTree& rig, std::function<void(const RigLevel&)> answer);

    JUCE_DECLARE_NON_COPYABLE(RigService)
};

} // namespace virn
