// The DARUV EDO IR mode's files: checked here, handed to both reverb engines' convolutions.
#include "dsp/reverb/ReverbIrLoader.h"

#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"

namespace virn
{

void VirnProcessor::loadSpaceIr(juce::String& error, const juce::File& ir)
{
    error = loadReverbIrInto(reverbEngine, ir);
    loadReverbIrInto(legacyReverbEngine, ir);
    if (error.isEmpty())
    {
        {
            const juce::ScopedLock lock(pathLock);
            spaceIrPath = ir.getFullPathName();
        }
        if (auto* algo = parameters.getParameter("slAlgo"))
            algo->setValueNotifyingHost(algo->convertTo0to1(float(choiceIndex(ReverbAlgo::ir))));
    }
    sendChangeMessage();
}

} // namespace virn
