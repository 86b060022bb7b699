#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace virn
{

// The processor's 420 automatable parameters, created in one fixed order. A parameter's
// index in the processor is its position in that order; hosts, rigs, session states and
// MIDI maps hold values under these IDs, so IDs, order, ranges and defaults are stored
// formats, not details.
inline constexpr int numLayoutParameters = 420;

// Type of the parameter tree (AudioProcessorValueTreeState) that each chain builds.
inline constexpr const char* parameterTreeType = "VIRN";

// A flat, ordered list of freshly created parameters.
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// New, independent parameter objects on every call; the caller moves the result into
// its parameter tree. Runs on the thread that constructs the processor (never the audio
// thread: it allocates). Chain A and chain B each call it once.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The same parameters as a plain list, for code (and tests) that wants to inspect them
// without a processor.
ParameterList createParameters();

// Ranges prepared once per layout and copied into many float parameters.
juce::NormalisableRange<float> unitRange();    // 0 .. 1, continuous
juce::NormalisableRange<float> ampKnobRange(); // 0 .. 10, continuous

// The skew that puts `centre` at the middle of the normalised travel, in single
// precision: ln 0.5 / ln((centre - start) / (end - start)).
float skewForCentre(float start, float end, float centre);

// Creation steps, one per kind; each appends to the end of `list`. Every parameter gets
// version hint 1, category generic, automatable, not meta, not inverted. Defaults are
// stored as given (neither clamped nor snapped).
void addFloatParameter(ParameterList& list, const juce::String& id, const juce::String& name,
                       juce::NormalisableRange<float> range, float defaultValue, const juce::String& unitLabel = {});
void addBoolParameter(ParameterList& list, const juce::String& id, const juce::String& name, bool defaultValue);
void addChoiceParameter(ParameterList& list, const juce::String& id, const juce::String& name,
                        const juce::StringArray& choices, int defaultIndex);
void addIntParameter(ParameterList& list, const juce::String& id, const juce::String& name, int minValue, int maxValue,
                     int defaultValue, juce::AudioParameterIntAttributes attributes = {});

// Text functions of `transpose`: "+7 st", "0 st", "-12 st"; the host's length limit is
// ignored. Parsing reads the integer at the start of the text (leading white space, one
// sign, digits); no digits gives 0, and a number too large for an int saturates (the
// parameter then limits it to its range). Any thread.
juce::String transposeToText(int semitones, int maximumLength);
int transposeFromText(const juce::String& text);

} // namespace virn
