// The facts the processor keeps beside the amp capture slot: the loaded file, the folder the
// AMP page steps through, the full-rig choice and the fall-back for a missing capture.
#include "engines/capture/AmpCaptureBook.h"

#include "engines/capture/CaptureFiles.h"
#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"

namespace virn
{
namespace
{

// Splits at either kind of slash, so a session saved on another platform still gives a bare name:
// "C:\nam\lead.nam" has its last slash at 6 and yields "lead.nam". Without a slash, cut is -1 and
// the whole text is returned.
juce::String storedFileName(const juce::String& path)
{
    const int cut = std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    return path.substring(cut + 1);
}

// Indexed by the value of ampModel, so the order must follow that parameter's choices, and the
// bound of 5 in fallBackFromMissingCapture must follow the length.
const char* const ampNames[] = { "DOVUDO", "DAZU", "ZOZEROZOVO", "CAPTURE", "VIRIVU BX" };

void setAmpModel(juce::AudioProcessorValueTreeState& params, int choice, bool asGesture)
{
    auto* p = params.getParameter("ampModel");
    if (p == nullptr)
        return;
    // The gesture pair brackets the change for the host, as if a control had been moved by hand;
    // both ends depend on the same flag, so they stay paired.
    if (asGesture)
        p->beginChangeGesture();
    p->setValueNotifyingHost(p->convertTo0to1(float(choice)));
    if (asGesture)
        p->endChangeGesture();
}

} // namespace

void VirnProcessor::onAmpCaptureLoaded(juce::String& result, const juce::File& capture, juce::String& error,
                                       bool switchAmpToCapture)
{
    if (error.isEmpty())
    {
        {
            const juce::ScopedLock lock(pathLock);
            ampCaptureFile = capture;
            if (!keepCaptureFolder)
            {
                // The stepping position follows the loaded file: the second file of the list gives
                // index 1. A file from elsewhere gives -1, and the folder is then dropped, since
                // there is no place in it to step from. With keepCaptureFolder set, folder and
                // index stay untouched.
                captureFolderIndex = indexOfIgnoreCase(captureFolderFiles, capture.getFullPathName());
                if (captureFolderIndex < 0)
                {
                    captureFolder = juce::File();
                    captureFolderFiles.clear();
                }
            }
        }
        // The value -1 means that no choice applies; setFullRigChoice stores 0 or 1.
        fullRigChoice.store(ampSlot.cabInName.load() ? readFullRigChoice(capture) : -1);
        if (switchAmpToCapture)
            setAmpModel(parameters, choiceIndex(AmpModel::capture), false);
    }
    sendChangeMessage();
    result = error;
    error.clear();
}

void VirnProcessor::clearAmpCapture()
{
    ampSlot.clear();
    {
        // File, folder, list and index change under one lock, so a reader holding it never finds
        // an index into an emptied list.
        const juce::ScopedLock lock(pathLock);
        ampCaptureFile = juce::File();
        captureFolder = juce::File();
        captureFolderFiles.clear();
        captureFolderIndex = -1;
    }
    fullRigChoice.store(-1);
    sendChangeMessage();
}

void VirnProcessor::setCaptureFolder(const juce::String& folder)
{
    juce::File amp;
    {
        // Cleared first, so that each early return below leaves no folder at all rather than the
        // previous one. The capture must already be loaded, because a folder is accepted only if
        // its listing contains that file. The listing runs between the two locks, keeping disk
        // access out of both.
        const juce::ScopedLock lock(pathLock);
        captureFolder = juce::File();
        captureFolderFiles.clear();
        captureFolderIndex = -1;
        amp = ampCaptureFile;
    }
    if (folder.isEmpty() || !juce::File::isAbsolutePath(folder) || amp == juce::File())
        return;
    const juce::File dir(folder);
    if (!dir.isDirectory())
        return;
    // The listing is bounded like the capture search: a session may name any folder.
    const auto list = listNamFiles(dir);
    const int index = indexOfIgnoreCase(list, amp.getFullPathName());
    if (index < 0)
        return;
    const juce::ScopedLock lock(pathLock);
    captureFolder = dir;
    captureFolderFiles = list;
    captureFolderIndex = index;
}

void VirnProcessor::fallBackFromMissingCapture(juce::String& messageOut, const juce::String& capturePath)
{
    messageOut.clear();
    auto* amp = parameters.getParameter("ampModel");
    // The converted value is a float and is rounded before the comparison. If another amp is
    // selected, the missing file is not in use, so the amp stays and the message remains empty.
    if (amp == nullptr || juce::roundToInt(amp->convertFrom0to1(amp->getValue())) != choiceIndex(AmpModel::capture))
        return;
    const auto name = storedFileName(capturePath);
    const int choice = fallbackAmpForCaptureName(name);
    setAmpModel(parameters, choice, true);
    const juce::String ampName = choice >= 0 && choice < 5 ? ampNames[choice] : "";
    messageOut = "Capture not found: " + (name.isEmpty() ? juce::String("(no file)") : name) + ". Switched the amp to "
                 + ampName + ". Put the .nam back in VIRN's Captures folder, or pick one in the amp section.";
}

void VirnProcessor::setFullRigChoice(bool fullRig)
{
    fullRigChoice.store(fullRig ? 1 : 0);
    if (ampSlot.hasCapture.load() && ampSlot.cabInName.load())
    {
        // The path is copied under the lock and the choice written after it is released, so nobody
        // waits for the file access.
        juce::File capture;
        {
            const juce::ScopedLock lock(pathLock);
            capture = ampCaptureFile;
        }
        if (capture != juce::File())
            writeFullRigChoice(capture, fullRig);
    }
    sendChangeMessage();
}

juce::String VirnProcessor::loadPedalCapture(int slot, const juce::File& file)
{
    if (slot < 0 || slot > 3)
        return "No such pedal slot.";
    rigs().raiseBothFades();
    juce::String error;
    pedalSlots[slot].loadCapture(error, file);
    {
        const juce::ScopedLock lock(pathLock);
        // Stored for success too, where an empty text replaces the message of an earlier failure.
        // The slot's path, in contrast, changes only when the load succeeded.
        lastCaptureMessage = error;
    }
    if (error.isEmpty())
    {
        const juce::ScopedLock lock(pathLock);
        pedalCapturePaths[slot] = file.getFullPathName();
    }
    sendChangeMessage();
    return error;
}

} // namespace virn
