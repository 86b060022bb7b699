// The DARUV EDO IR mode's files: checked and read here, handed to both reverb engines, whose
// audio thread passes them to the convolutions on the processor's loader.
#include "dsp/reverb/ReverbIrLoader.h"

#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"

namespace virn
{

void VirnProcessor::loadSpaceIr(juce::String& error, const juce::File& ir)
{
    ReverbIr read;
    error = readSpaceIr(ir, read);
    installSpaceIr(error, ir, read);
}

juce::String VirnProcessor::readSpaceIr(const juce::File& ir, ReverbIr& read) const { return readReverbIr(ir, read); }

void VirnProcessor::installSpaceIr(juce::String& error, const juce::File& ir, const ReverbIr& read)
{
    if (error.isEmpty() && !(postReverbIr(reverbEngine, read) && postReverbIr(legacyReverbEngine, read)))
        error = "Not enough memory to load that IR.";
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
