#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace virn
{

class VirnProcessor;

// Builds the editor of a chain. Defined by the interface (ui/), so that the processor
// never includes it. Message thread.
juce::AudioProcessorEditor* createVirnEditor(VirnProcessor& processor);

} // namespace virn
