#pragma once

#include "chain/ChainStage.h"
#include "stages/cab/CabVoiceFilters.h"
#include "stages/cab/RigVoicingEq.h"
#include "stages/pitch/DownTransposeEq.h"

#include <atomic>

namespace virn
{

class ChainRenderer;
class CabStage;

// Finishes the rig's voice after the cabinet: the cabinet voice filters (for rigs whose
// "cabVoice" flag is set, only when the cab stage ran) and the factory rig voicing EQ
// ("hgVoice" entry 1..20). A change is made at once while the chain is silent; on an
// audible chain a new wish must stand for 250 ms and then crossfades over 15 ms (to or
// from no voicing) or switches the curve (between two voicings).
//
// Threads: prepare on the message thread, process on the audio thread; the wanted values
// are published by the parameter push as single atomic words.
class PostCabVoicing : public ChainStage
{
public:
    PostCabVoicing(ChainRenderer& renderer, const CabStage& cabStage, bool isChainB);

    // Chain B follows chain A's silence for its immediate switches.
    void setChainA(const ChainRenderer* a) noexcept { chainA = a; }

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void rest(ChainBlock& block) override { process(block); } // it holds what it heard
    void resetChain() override;

    // Message thread, before prepare (chain A): the down-transpose dynamic EQ whose gains this
    // stage applies after the voicing.
    void setDownTransposeEq(DownTransposeEq* eq) noexcept { downTransposeEq = eq; }

    std::atomic<bool> cabVoiceWanted { false };
    std::atomic<int> rigVoicingWanted { 0 };

    bool cabVoiceInForce() const noexcept { return cabVoiceActive; }
    int rigVoicingInForce() const noexcept { return rigVoicingIndex; }
    int rigVoicingSectionsRun() const noexcept { return rigVoicingSections; }

private:
    void cabVoice(ChainBlock& block) noexcept;
    void rigVoicing(ChainBlock& block) noexcept;
    bool chainSilent() const noexcept;

    ChainRenderer& chain;
    const CabStage& cab;
    const bool chainBSide;
    const ChainRenderer* chainA = nullptr;
    DownTransposeEq* downTransposeEq = nullptr;
    double rate = 48000.0;

    bool cabVoiceActive = false;
    float cabVoiceFade = 0.0f;
    int cabVoiceHold = 0;
    dsp::CabVoiceFilters cabVoiceFilters[2];

    int rigVoicingIndex = 0;
    float rigVoicingFade = 0.0f;
    int rigVoicingHold = 0;
    int rigVoicingSections = 6;
    dsp::RigVoicingEq rigVoicingEq[2];
};

} // namespace virn
