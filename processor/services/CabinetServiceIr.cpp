// The processor's cabinet IR service: which IR file goes into which microphone, the event
// lines of every load and clear, the default cab and the remembered guitar cab.
#include "engines/cab/CabIrService.h"

#include "params/ParameterIds.h"
#include "processor/VirnProcessor.h"

namespace virn
{
namespace
{

const char* const guitarCabParams[] = { "cabStereo", "mic1On", "mic2On", "mic1IrOn", "mic2IrOn" };

} // namespace

void VirnProcessor::loadCabIr(juce::String& error, int mic, const juce::File& ir)
{
    mic = mic > 0 ? 1 : 0;
    raiseChainFade();
    if (chainB != nullptr)
        chainB->raiseChainFade();
    cabSimA.loadIrFile(error, mic, ir);
    logEvent("IR load mic " + juce::String(mic + 1) + ": " + ir.getFileName()
             + (error.isNotEmpty() ? " ERROR " + error : juce::String(" ok")));
    if (error.isEmpty())
    {
        const juce::ScopedLock lock(pathLock);
        cabAIrPath[mic] = ir.getFullPathName();
    }
    sendChangeMessage();
}

void VirnProcessor::clearCabIr(int mic)
{
    mic = mic > 0 ? 1 : 0;
    logEvent("IR clear mic " + juce::String(mic + 1) + " (built-in cab)");
    cabSimA.clearIr(mic);
    {
        const juce::ScopedLock lock(pathLock);
        cabAIrPath[mic].clear();
    }
    sendChangeMessage();
}

void VirnProcessor::loadCabBIr(juce::String& error, const juce::File& ir, int mic)
{
    const int k = mic > 0 ? 1 : 0;
    cabSimB.loadIrFile(error, k, ir);
    logEvent("CAB B IR load mic " + juce::String(k + 1) + ": " + ir.getFileName()
             + (error.isNotEmpty() ? " ERROR " + error : juce::String(" ok")));
    if (error.isEmpty())
    {
        const juce::ScopedLock lock(pathLock);
        cabBIrPath[k] = ir.getFullPathName();
    }
    refreshMicIrs(true);
    sendChangeMessage();
}

bool VirnProcessor::loadDefaultCab(bool rememberFirst)
{
    logEvent("default cab load");
    if (rememberFirst)
        rememberGuitarCab();
    raiseChainFade();
    if (chainB != nullptr)
        chainB->raiseChainFade();
    juce::String errors[2];
    for (int mic = 0; mic < 2; ++mic)
        loadCabIr(errors[mic], mic, defaultCabIrFile(mic));
    for (auto* id : { "cabStereo", "mic2On", "mic1On", "mic1IrOn", "mic2IrOn" })
        if (auto* p = parameters.getParameter(id))
            p->setValueNotifyingHost(1.0f);
    return errors[0].isEmpty() && errors[1].isEmpty();
}

void VirnProcessor::rememberGuitarCab()
{
    const juce::ScopedLock lock(pathLock);
    if (isBuiltinCabIr(cabAIrPath[0]) && isBuiltinCabIr(cabAIrPath[1]))
        return;
    savedGuitarCabPath[0] = cabAIrPath[0];
    savedGuitarCabPath[1] = cabAIrPath[1];
    for (int i = 0; i < 5; ++i)
        if (auto* p = parameters.getParameter(guitarCabParams[i]))
            savedGuitarCabValues[i] = p->getValue();
}

bool VirnProcessor::restoreGuitarCab()
{
    juce::String saved[2];
    {
        const juce::ScopedLock lock(pathLock);
        saved[0] = savedGuitarCabPath[0];
        saved[1] = savedGuitarCabPath[1];
    }
    if (saved[0].isEmpty() && saved[1].isEmpty())
        return false;
    for (int mic = 0; mic < 2; ++mic)
    {
        if (saved[mic].isNotEmpty() && juce::File::isAbsolutePath(saved[mic]) && juce::File(saved[mic]).existsAsFile())
        {
            juce::String error;
            loadCabIr(error, mic, juce::File(saved[mic]));
        }
        else
            clearCabIr(mic);
    }
    for (int i = 0; i < 5; ++i)
        if (auto* p = parameters.getParameter(guitarCabParams[i]))
            p->setValueNotifyingHost(savedGuitarCabValues[i]);
    const juce::ScopedLock lock(pathLock);
    savedGuitarCabPath[0].clear();
    savedGuitarCabPath[1].clear();
    return true;
}

} // namespace virn
