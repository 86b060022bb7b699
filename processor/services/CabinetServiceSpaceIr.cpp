// The DARUV EDO IR mode's files: checked and read here, handed to both reverb engines, whose
// audio thread passes them to the convolutions on the processor's loader.
#include "dsp/reverb/ReverbIrLoader.h"

#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"
#include "processor/services/CabinetService.h"

namespace virn
{

// The outcome of the read travels in error, so a file that could not be read still reaches
// installSpaceIr, which then installs nothing and only sends the change message.
void CabinetService::loadSpaceIr(juce::String& error, const juce::File& ir)
{
    ReverbIr read;
    error = readSpaceIr(ir, read);
    installSpaceIr(error, ir, read);
}

juce::String CabinetService::readSpaceIr(const juce::File& ir, ReverbIr& read) const { return readReverbIr(ir, read); }

// Here error is input as well as output: text already in it skips the engines, the path and the
// algorithm switch, and a refused post sets it and skips the last two.
void CabinetService::installSpaceIr(juce::String& error, const juce::File& ir, const ReverbIr& read)
{
    if (error.isEmpty() && !(postReverbIr(chain.reverbEngine, read) && postReverbIr(chain.legacyReverbEngine, read)))
        error = "Not enough memory to load that IR.";
    if (error.isEmpty())
    {
        {
            const juce::ScopedLock lock(chain.pathLock);
            // The lock covers the path alone and is released before the host and the listeners are
            // notified.
            spaceIrPath = ir.getFullPathName();
        }
        // The host takes values from 0 to 1, so the choice index is converted first.
        if (auto* algo = chain.parameters.getParameter("slAlgo"))
            algo->setValueNotifyingHost(algo->convertTo0to1(float(choiceIndex(ReverbAlgo::ir))));
    }
    chain.sendChangeMessage();
}

juce::String CabinetService::getSpaceIrPath() const
{
    const juce::ScopedLock lock(chain.pathLock);
    return spaceIrPath;
}

void CabinetService::removeSpaceIr()
{
    chain.reverbEngine.irReady.store(false);
    chain.legacyReverbEngine.irReady.store(false);
    {
        const juce::ScopedLock lock(chain.pathLock);
        spaceIrPath.clear();
    }
    chain.sendChangeMessage();
}

} // namespace virn
