#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "params/ParameterLookup.h"
#include "processor/ControlEvent.h"
#include "processor/interfaces/DualLinkControls.h"

#include <atomic>
#include <cstdint>

namespace virn
{
class VirnProcessor;
namespace test
{
struct ProcessorProbe;
}

// MIDI control: controller bindings and learn, program changes, and the dual link between the chains.
// Message thread, except readMidi, which chain A's audio thread calls from its block: it reads
// the bindings and the learn target and only queues compact events, which
// handleQueuedControlEvents acts on in the processor's update on the message thread.
// The bindings are chain A's; chain B's service keeps an unused map.
class MidiService final : public DualLinkControls
{
public:
    explicit MidiService(VirnProcessor& chainToServe) : chain(chainToServe) {}

    // audio thread, chain A: never blocks; a full ring drops the events that do not fit
    void readMidi(juce::MidiBuffer& midi);
    // Hands every event readMidi queued so far to handleControlEvent, in queue order.
    void handleQueuedControlEvents();
    void handleControlEvent(const ControlEvent& event);
    // Events queued and not yet handled (some may wait for a rig's files).
    bool controlEventsWaiting() const noexcept { return controlEvents.size() > 0; }

    // The parameter of an ID on a side of the pair, as a MIDI binding names it, and back: the
    // one lookup the MIDI map, MIDI learn and the map's text form use. Answered from either
    // chain; an invalid target (or nullptr) where the ID or chain B is missing.
    ParameterTarget findParameterTarget(const juce::String& parameterID, ChainSide side) const;
    juce::RangedAudioParameter* parameterFor(ParameterTarget target) const;
    // The parameter's position in its chain's list, plus 10000 on chain B; -1 for none.
    int findParameterIndex(const juce::String& id, bool onChainB) const;

    // The 128 controller bindings, unbound at construction; written here (reset, learn) and by
    // the session restore, read by the audio thread for every controller message.
    std::atomic<ParameterTarget>* controllerMap() noexcept { return midiCcMap; }
    void resetMidiMap();
    void saveMidiMap();
    // Binds the next controller that moves to this parameter (the editor's MIDI learn).
    void armMidiLearn(ParameterTarget target) noexcept { midiLearnTarget.store(target); }

    void applyDualLink(const juce::String& paramId, LinkPhase phase, bool fromChainB) override;
    bool isDualLinked() const;
    // A guard-timer step (chain A).
    void mirrorPedalsToChainB();

private:
    friend struct test::ProcessorProbe;

    VirnProcessor& chain;

    // The queue of MIDI control events the audio thread hands to the message thread.
    ControlEventRing controlEvents;

    // MIDI controller bindings (chain A): written on the message thread (reset, restore) and by
    // the audio thread's learn; read by the audio thread for every controller message.
    std::atomic<ParameterTarget> midiCcMap[128];  // unbound at construction
    std::atomic<ParameterTarget> midiLearnTarget; // armed when valid
    // The controller a learn bound while the ring was full (-1: none): the message thread
    // saves and announces it as if its event had come.
    std::atomic<int> learnNotQueued { -1 };

    // The dual link's open gesture and the pedal mirror's last state (message thread).
    bool linkBusy = false;
    bool linkGestureActive = false;
    float linkSourceStart = 0.0f, linkTargetStart = 0.0f;
    juce::RangedAudioParameter* linkTarget = nullptr;
    juce::RangedAudioParameter* linkSource = nullptr;
    uint64_t pedalLinkSignature = 0;
    juce::String pedalCaptureKey;
};

} // namespace virn
