#pragma once

#include "processor/PublishedState.h"
#include "processor/RadioVoice.h"
#include "rig/PedalOrder.h"
#include "session/SessionChain.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace virn
{

// What the shimmer style switch remembers across pages and editors (-1 = nothing).
struct ShimmerStyleMemory
{
    float classicShimmer = -1.0f;
    float airShimmer = -1.0f, airDecay = -1.0f, airMix = -1.0f;
};

// What the interface keeps of chain A across its editors (its undo history and A/B compare
// slots): held by the chain so that it outlives an editor, never saved, never looked into by the
// chain. Message thread.
struct EditorMemory
{
    virtual ~EditorMemory() = default;
};

// The chain's own calls the pages make, beside its services. Message thread, unless said otherwise.
class ChainControls
{
public:
    virtual ~ChainControls() = default;

    virtual bool isChainB() const noexcept = 0;
    virtual bool isStandaloneProgram() const = 0;
    virtual void logEvent(const juce::String& text) = 0; // any thread but the audio thread
    // The rate the chain was last prepared at (48000 before any prepare).
    virtual double preparedSampleRate() const noexcept = 0;
    // Publishes the rig-level settings and the parameters the engines need explicitly.
    virtual void applyParamsToDsp() = 0;
    // Brings a restored session's ROVAVURAD choice up to date (chain A).
    virtual void migrateRovavuradSession() = 0;
    // Every file the chain plays, as a session would store them.
    virtual SessionPaths sessionPaths() const = 0;

    // Stores a new board order (and marks the rig edited) only when it differs.
    virtual void setPedalOrder(const PedalOrder& order) = 0;
    // The shimmer style "shimStyle" (9 AIR, 6 CLASSIC FB, 0 VIOLIN) and the doubler version
    // "dbVer" (1 CLASSIC, 2 BINARY), each handed to its stage at once.
    virtual int getShimStyle() const = 0;
    virtual void setShimStyle(int code) = 0;
    virtual int getDoublerVersion() const = 0;
    virtual void chooseDoublerVersion(int version) = 0;
    virtual ShimmerStyleMemory& shimmerStyleMemory() = 0;

    // The radio voice the AMP page's radio zone plays (single atomic words, any thread).
    virtual RadioVoice& radioVoice() = 0;
    // What the audio thread last published about the board's lamps and sweeps. Any thread.
    virtual BoardReadings boardReadings() const = 0;

    // The chain's blocks, preparations and the host's transport as the audio thread and the
    // preparing thread publish them (single atomic words, any thread).
    virtual const BlockStats& blockStats() const noexcept = 0;
    virtual const PreparationStats& preparation() const noexcept = 0;
    virtual const HostTransport& transport() const noexcept = 0;
    // Where the chain shows one line of status for the player (program changes, MIDI learn);
    // null shows none. Set by the editor.
    virtual void setStatusLine(std::function<void(const juce::String&)> show) = 0;
    // The interface's memory across its editors, empty until the interface puts one there.
    virtual std::unique_ptr<EditorMemory>& editorMemory() noexcept = 0;
};

} // namespace virn
