#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace virn
{

class VirnProcessor;

// How a chain's editor is built. The interface (ui/) defines it and a program that shows editors
// installs it at start-up (the plug-in's entry point, for the deliverables), so that the
// processor's library never links the interface. Message thread.
using EditorFactory = juce::AudioProcessorEditor* (*)(VirnProcessor&);
juce::AudioProcessorEditor* createVirnEditor(VirnProcessor& processor);

// Any thread; a processor without one has no editor (headless tools).
void installEditorFactory(EditorFactory factory) noexcept;
EditorFactory installedEditorFactory() noexcept;

} // namespace virn
