#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

namespace virn
{

// Lookups that answer "none" for an ID the layout does not hold: a stale ID from a rig
// file or a MIDI map, or an ID built from an index outside its family (eqParamId(9)).

// Every ID of the layout, in layout order. Built once on first use (allocates: call it
// off the audio thread first); read-only afterwards, any thread.
const juce::StringArray& layoutParameterIds();
bool isLayoutParameterId(const juce::String& id);

// Which chain of the pair a parameter belongs to. Chain A is the one the host sees; chain B
// runs inside it.
enum class ChainSide : int
{
    a,
    b
};

// One parameter of the pair, as a MIDI controller binding or a MIDI learn names it: its
// position in its chain's parameter list (the order the host sees, the same on both chains)
// and the chain. Small enough for one lock-free atomic, so the audio thread reads bindings
// without a lock.
struct ParameterTarget
{
    int index = -1; // -1: no parameter
    ChainSide side = ChainSide::a;

    bool isValid() const noexcept { return index >= 0; }
    bool operator==(const ParameterTarget&) const = default;
};
static_assert(std::atomic<ParameterTarget>::is_always_lock_free);

// The one lookup of a parameter's position by ID: the index of the first parameter of the
// processor's list with exactly this ID, or none. Message thread (or any thread that owns
// the processor); a linear search.
std::optional<int> parameterIndex(const juce::AudioProcessor& processor, const juce::String& id);

// The parameter at that position of the processor's list, or nullptr when the index lies
// outside the list.
juce::RangedAudioParameter* parameterAtIndex(const juce::AudioProcessor& processor, int index);

// A chain's parameter by ID, or none. Message thread (or any thread that owns the tree).
std::optional<std::reference_wrapper<juce::RangedAudioParameter>>
findParameter(const juce::AudioProcessorValueTreeState& tree, const juce::String& id);

// The plain value (in the parameter's unit, a choice's index, 0/1 for a switch), or none.
std::optional<float> plainParameterValue(const juce::AudioProcessorValueTreeState& tree, const juce::String& id);

// Sets a plain value through the host notification path; false (nothing changed) when
// the ID names no parameter. Message thread.
bool setPlainParameterValue(juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plainValue);

} // namespace virn
