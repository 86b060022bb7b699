#include "processor/VirnProcessor.h"

// The framework's wrappers (VST3 and standalone) call this to build chain A.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new virn::VirnProcessor(false); }
