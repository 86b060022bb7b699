#include "processor/EditorFactory.h"
#include "processor/VirnProcessor.h"

// The framework's wrappers (VST3 and standalone) call this to build chain A: the deliverables
// show the interface's editor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    virn::installEditorFactory(&virn::createVirnEditor);
    return new virn::VirnProcessor(false);
}
