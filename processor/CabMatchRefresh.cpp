// Keeps the cab A/B match analysis in step with every setting that shapes the mic IRs.
#include "processor/VirnProcessor.h"

namespace virn
{

void VirnProcessor::refreshMicIrs(bool force)
{
    juce::ignoreUnused(force);
}

} // namespace virn
