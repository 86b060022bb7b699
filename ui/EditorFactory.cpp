#include "processor/EditorFactory.h"

#include "processor/VirnProcessor.h"

namespace virn
{

// The rig player's own editor is still to be built; the framework's generic editor stands in.
juce::AudioProcessorEditor* createVirnEditor(VirnProcessor& processor)
{
    return new juce::GenericAudioProcessorEditor(processor);
}

} // namespace virn
