// The cabinet IR service: which IR file goes into which microphone, the event lines of every
// load and clear, the default cab and the remembered guitar cab, and what the CABINET page
// reads of the two cabinets.
#include "engines/cab/CabIrService.h"

#include "params/ParameterIds.h"
#include "processor/VirnProcessor.h"
#include "processor/services/CabinetService.h"
#include "rig/PedalOrderEdit.h"

namespace virn
{
namespace
{

// The position in this list is the index into savedGuitarCabValues. rememberGuitarCab and
// restoreGuitarCab both walk it, and the session carries the five values by position alone, so a
// new order here would hand remembered values to the wrong switches.
const char* const guitarCabParams[] = { "cabStereo", "mic1On", "mic2On", "mic1IrOn", "mic2IrOn" };

} // namespace

void CabinetService::loadCabIr(juce::String& error, int mic, const juce::File& ir)
{
    loadCabIr(error, mic, ir, nullptr);
}

void CabinetService::loadCabIr(juce::String& error, int mic, const juce::File& ir, ReadCabIr* read)
{
    // Every mic number above 0 means the second microphone and the rest the first, so the
    // two-element arrays are never indexed out of range.
    mic = mic > 0 ? 1 : 0;
    // The file is read before the chain fades: one that does not load changes nothing, and
    // the player should not hear it as a dip to silence with the delay and reverb tails cut.
    ReadCabIr own;
    // The caller's record is used when there is one. Otherwise `read` points at the local record,
    // which lives until the method ends and so outlasts installIr.
    if (read == nullptr)
    {
        own = readAndConditionCabIr(ir);
        read = &own;
    }
    if (read->error.isEmpty())
    {
        chain.raiseChainFade();
        if (chain.chainB != nullptr)
            chain.chainB->raiseChainFade();
    }
    chain.cabSimA.installIr(error, mic, *read);
    // The cabinet took the speaker the file's name tells. The mic's tone as the parameters make it
    // for this IR (the IR speaker the player chose, a load a bass cab IR before it had no use for)
    // goes to it now, not at the next change of some parameter.
    if (error.isEmpty())
        chain.cabSimA.setMicTone(mic, micToneCabA(mic));
    chain.logEvent("IR load mic " + juce::String(mic + 1) + ": " + ir.getFileName()
                   + (error.isNotEmpty() ? " ERROR " + error : juce::String(" ok")));
    if (error.isEmpty())
    {
        // The path changes only after a successful load, so a failed one keeps the path stored
        // before. The lock ends with this block, so the change message goes out without it.
        const juce::ScopedLock lock(chain.pathLock);
        cabAIrPath[mic] = ir.getFullPathName();
    }
    chain.sendChangeMessage();
}

void CabinetService::clearCabIr(int mic)
{
    mic = mic > 0 ? 1 : 0;
    chain.logEvent("IR clear mic " + juce::String(mic + 1) + " (built-in cab)");
    chain.cabSimA.clearIr(mic);
    {
        // An empty path stands for the built-in IR, which is what cabIrPath then returns for this
        // microphone.
        const juce::ScopedLock lock(chain.pathLock);
        cabAIrPath[mic].clear();
    }
    chain.sendChangeMessage();
}

void CabinetService::loadCabBIr(juce::String& error, const juce::File& ir, int mic)
{
    loadCabBIr(error, ir, mic, nullptr);
}

void CabinetService::loadCabBIr(juce::String& error, const juce::File& ir, int mic, ReadCabIr* read)
{
    const int k = mic > 0 ? 1 : 0;
    // A record read beforehand is installed as it is. Without one, cab B's simulator is given the
    // file itself.
    if (read != nullptr)
        chain.cabSimB.installIr(error, k, *read);
    else
        chain.cabSimB.loadIrFile(error, k, ir);
    if (error.isEmpty())
        chain.cabSimB.setMicTone(k, micToneCabB(k)); // as for cab A above
    chain.logEvent("CAB B IR load mic " + juce::String(k + 1) + ": " + ir.getFileName()
                   + (error.isNotEmpty() ? " ERROR " + error : juce::String(" ok")));
    if (error.isEmpty())
    {
        const juce::ScopedLock lock(chain.pathLock);
        cabBIrPath[k] = ir.getFullPathName();
    }
    // This has to follow the path update, because the refresh hashes the stored paths. It is
    // forced because the hash sees the path and not the file's contents: the same file loaded
    // again after an edit would otherwise look unchanged.
    refreshMicIrs(true);
    chain.sendChangeMessage();
}

void CabinetService::clearCabBIr(int mic)
{
    mic = mic > 0 ? 1 : 0;
    chain.cabSimB.clearIr(mic);
    {
        const juce::ScopedLock lock(chain.pathLock);
        cabBIrPath[mic].clear();
    }
    refreshMicIrs(true);
    chain.sendChangeMessage();
}

bool CabinetService::loadDefaultCab(bool rememberFirst)
{
    chain.logEvent("default cab load");
    // The cab must be remembered before anything else changes: the loads below overwrite the
    // paths, and the switches are then all turned on.
    if (rememberFirst)
        rememberGuitarCab();
    chain.raiseChainFade();
    if (chain.chainB != nullptr)
        chain.chainB->raiseChainFade();
    juce::String errors[2];
    // Both microphones are tried even when the first load fails, and the switches below are set
    // either way. The result is true only when both loads left their error empty.
    for (int mic = 0; mic < 2; ++mic)
        loadCabIr(errors[mic], mic, defaultCabIrFile(mic));
    for (auto* id : { "cabStereo", "mic2On", "mic1On", "mic1IrOn", "mic2IrOn" })
        if (auto* p = chain.parameters.getParameter(id))
            p->setValueNotifyingHost(1.0f);
    return errors[0].isEmpty() && errors[1].isEmpty();
}

void CabinetService::rememberGuitarCab()
{
    const juce::ScopedLock lock(chain.pathLock);
    // With built-in IRs on both microphones there is nothing of the player's to keep, and an
    // earlier memory stays untouched. So loading the default cab twice in a row does not replace
    // the player's cab with the default one. One own IR is enough for both paths to be saved.
    if (isBuiltinCabIr(cabAIrPath[0]) && isBuiltinCabIr(cabAIrPath[1]))
        return;
    savedGuitarCabPath[0] = cabAIrPath[0];
    savedGuitarCabPath[1] = cabAIrPath[1];
    // getValue gives the normalised value, the form in which restoreGuitarCab hands it back. A
    // parameter that is not found leaves its slot as it was.
    for (int i = 0; i < 5; ++i)
        if (auto* p = chain.parameters.getParameter(guitarCabParams[i]))
            savedGuitarCabValues[i] = p->getValue();
}

bool CabinetService::restoreGuitarCab()
{
    juce::String saved[2];
    {
        // The paths are copied out so that the lock is not held while the files are read and
        // installed below.
        const juce::ScopedLock lock(chain.pathLock);
        saved[0] = savedGuitarCabPath[0];
        saved[1] = savedGuitarCabPath[1];
    }
    // One remembered path is enough to go on; the microphone whose path is empty then goes back to
    // the built-in IR.
    if (saved[0].isEmpty() && saved[1].isEmpty())
        return false;
    for (int mic = 0; mic < 2; ++mic)
    {
        // A remembered path can come from a restored session, so the file may have moved or the
        // path may not be absolute on this system. juce::File expects an absolute path, hence the
        // test before one is made. A file that is not there gives the built-in IR.
        if (saved[mic].isNotEmpty() && juce::File::isAbsolutePath(saved[mic]) && juce::File(saved[mic]).existsAsFile())
        {
            juce::String error;
            loadCabIr(error, mic, juce::File(saved[mic]));
        }
        else
            clearCabIr(mic);
    }
    for (int i = 0; i < 5; ++i)
        if (auto* p = chain.parameters.getParameter(guitarCabParams[i]))
            p->setValueNotifyingHost(savedGuitarCabValues[i]);
    // The memory is given back once: with both paths cleared, a second call returns false and
    // hasRememberedGuitarCab turns false. The five values stay but are not applied without a path.
    const juce::ScopedLock lock(chain.pathLock);
    savedGuitarCabPath[0].clear();
    savedGuitarCabPath[1].clear();
    return true;
}

void CabinetService::setSavedGuitarCab(const std::array<juce::String, 2>& paths, const std::array<float, 5>& values)
{
    // Paths and values change under one lock, so copyPaths can not pair the new paths with the old
    // switch values.
    const juce::ScopedLock lock(chain.pathLock);
    for (int i = 0; i < 2; ++i)
        savedGuitarCabPath[i] = paths[size_t(i)];
    for (int i = 0; i < 5; ++i)
        savedGuitarCabValues[i] = values[size_t(i)];
}

bool CabinetService::hasBassCabIr() const
{
    // A microphone without a user IR keeps an empty name, which matches neither size below.
    juce::String names[2];
    {
        const juce::ScopedLock lock(chain.pathLock);
        for (int mic = 0; mic < 2; ++mic)
            if (chain.cabSimA.hasUserIr[mic].load())
                names[mic] = fileNameOfPath(cabAIrPath[mic]);
    }
    bool fourByTen = false;
    for (const auto& name : names)
    {
        // An 8x10 in either name settles the answer, whatever the other says: "4x10" on the first
        // microphone and "8x10" on the second gives false. The test ignores case.
        if (name.containsIgnoreCase("8x10"))
            return false;
        fourByTen = fourByTen || name.containsIgnoreCase("4x10");
    }
    return fourByTen;
}

bool CabinetService::holdCabBSecondMic(bool switchedOn)
{
    bool secondMicIr = false;
    {
        const juce::ScopedLock lock(chain.pathLock);
        secondMicIr = cabBIrPath[1].isNotEmpty();
    }
    // This only ever sets the flag. Switching the microphone off or clearing its IR later still
    // returns true.
    if (switchedOn || secondMicIr)
        cabBSecondMic = true;
    return cabBSecondMic;
}

CabIrView CabinetService::cabIrView(int cab) const
{
    const CabSim& sim = cab == 1 ? chain.cabSimB : chain.cabSimA;
    CabIrView view;
    for (int mic = 0; mic < 2; ++mic)
    {
        view.userIr[mic] = sim.hasUserIr[mic].load();
        const auto info = sim.getIrInfo(mic); // copied under the cab's IR lock
        // For a built-in IR the path, channels, length and rate keep the defaults of CabIrView.
        if (view.userIr[mic])
        {
            view.irPath[mic] = info.path;
            view.irChannels[mic] = info.numChannels;
            view.irLength[mic] = info.length;
            view.irRate[mic] = info.sampleRate;
        }
    }
    view.micAlignMs = sim.alignMs.load();
    return view;
}

bool CabinetService::cabAPlaysBuiltinIrs() const
{
    const juce::ScopedLock lock(chain.pathLock);
    return isBuiltinCabIr(cabAIrPath[0]) && isBuiltinCabIr(cabAIrPath[1]);
}

bool CabinetService::hasRememberedGuitarCab() const
{
    const juce::ScopedLock lock(chain.pathLock);
    return savedGuitarCabPath[0].isNotEmpty() || savedGuitarCabPath[1].isNotEmpty();
}

juce::String CabinetService::cabIrPath(int cab, int mic) const
{
    const int k = mic > 0 ? 1 : 0;
    // The returned string is copied before the lock is released. JUCE's CriticalSection is
    // re-entrant, so a caller that already holds pathLock does not block itself here.
    const juce::ScopedLock lock(chain.pathLock);
    return cab == 1 ? cabBIrPath[k] : cabAIrPath[k];
}

void CabinetService::copyPaths(SessionPaths& into) const
{
    const juce::ScopedLock lock(chain.pathLock);
    for (int i = 0; i < 2; ++i)
    {
        into.cabAIr[size_t(i)] = cabAIrPath[i];
        into.cabBIr[size_t(i)] = cabBIrPath[i];
        into.savedGuitarCab[size_t(i)] = savedGuitarCabPath[i];
    }
    for (int i = 0; i < 5; ++i)
        into.savedGuitarCabValues[size_t(i)] = savedGuitarCabValues[i];
    into.spaceIr = spaceIrPath;
}

} // namespace virn
