#include "processor/PassThroughProcessor.h"

// The framework's wrappers (VST3 and standalone) call this to build the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new virn::PassThroughProcessor();
}
