// The facts kept beside the amp capture slot: the loaded file, the folder the AMP page steps
// through, the full-rig choice and the fall-back for a missing capture; and the capture pedals'
// paths.
#include "processor/services/CaptureService.h"

#include "engines/capture/AmpCaptureBook.h"

#include "engines/capture/CaptureFiles.h"
#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"

namespace virn
{
namespace
{

// Accepts either separator, so a path stored on another platform still yields its file name.
// "C:\amps\Lead.nam" gives cut 7 and returns "Lead.nam"; with no separator cut is -1 and the whole
// text comes back.
juce::String storedFileName(const juce::String& path)
{
    const int cut = std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    return path.substring(cut + 1);
}

// Indexed by the ampModel choice in fallBackFromMissingCapture, so the order has to follow that
// parameter's choices and the length has to agree with the bound of 5 tested there.
const char* const ampNames[] = { "DOVUDO", "DAZU", "ZOZEROZOVO", "CAPTURE", "VIRIVU BX" };

void setAmpModel(juce::AudioProcessorValueTreeState& params, int choice, bool asGesture)
{
    auto* p = params.getParameter("ampModel");
    if (p == nullptr)
        return;
    // The gesture brackets the change so that the host sees one complete edit; the begin and end
    // calls must stay paired.
    if (asGesture)
        p->beginChangeGesture();
    p->setValueNotifyingHost(p->convertTo0to1(float(choice)));
    if (asGesture)
        p->endChangeGesture();
}

} // namespace

// Takes the outcome of a load in error and hands it on in result. A failed load leaves the file,
// the folder listing, the full-rig choice and the amp model as they were, and only the change
// message goes out.
void CaptureService::onAmpCaptureLoaded(juce::String& result, const juce::File& capture, juce::String& error,
                                        bool switchAmpToCapture)
{
    if (error.isEmpty())
    {
        {
            const juce::ScopedLock lock(chain.pathLock);
            ampCaptureFile = capture;
            // finishAmpCaptureLoad raises keepCaptureFolder when the capture came from the folder,
            // having already written its index. Otherwise the listing survives only if it contains
            // the new capture; a search result of -1 drops it, so stepping cannot start from a
            // file outside the list.
            if (!keepCaptureFolder)
            {
                captureFolderIndex = indexOfIgnoreCase(captureFolderFiles, capture.getFullPathName());
                if (captureFolderIndex < 0)
                {
                    captureFolder = juce::File();
                    captureFolderFiles.clear();
                }
            }
        }
        // The stored answer is read from the capture only when cabInName is set; -1 means that no
        // answer applies.
        chain.fullRigChoice.store(chain.ampSlot.cabInName.load() ? readFullRigChoice(capture) : -1);
        if (switchAmpToCapture)
            setAmpModel(chain.parameters, choiceIndex(AmpModel::capture), false);
    }
    chain.sendChangeMessage();
    // The text is copied before error is cleared, so the caller must look at result afterwards,
    // not at error.
    result = error;
    error.clear();
}

void CaptureService::clearAmpCapture()
{
    chain.ampSlot.clear();
    {
        const juce::ScopedLock lock(chain.pathLock);
        ampCaptureFile = juce::File();
        captureFolder = juce::File();
        captureFolderFiles.clear();
        captureFolderIndex = -1;
    }
    chain.fullRigChoice.store(-1);
    chain.sendChangeMessage();
}

// Rebuilds the listing for a stored folder. The old one is cleared first, so each early return
// leaves no folder to step through. The amp capture must already be recorded, because its place in
// the listing becomes the index.
void CaptureService::setCaptureFolder(const juce::String& folder)
{
    juce::File amp;
    {
        const juce::ScopedLock lock(chain.pathLock);
        captureFolder = juce::File();
        captureFolderFiles.clear();
        captureFolderIndex = -1;
        amp = ampCaptureFile;
    }
    // juce::File expects an absolute path, so other text is turned away before one is made from
    // it.
    if (folder.isEmpty() || !juce::File::isAbsolutePath(folder) || amp == juce::File())
        return;
    const juce::File dir(folder);
    if (!dir.isDirectory())
        return;
    // The listing is bounded like the capture search: a session may name any folder.
    const auto list = listNamFiles(dir);
    // The folder is scanned with pathLock released, so a slow disk does not hold up readers of the
    // paths; the lock is taken again only to publish folder, files and index together.
    const int index = indexOfIgnoreCase(list, amp.getFullPathName());
    if (index < 0)
        return;
    const juce::ScopedLock lock(chain.pathLock);
    captureFolder = dir;
    captureFolderFiles = list;
    captureFolderIndex = index;
}

// An empty messageOut means nothing was switched, because the amp was not set to CAPTURE.
void CaptureService::fallBackFromMissingCapture(juce::String& messageOut, const juce::String& capturePath)
{
    messageOut.clear();
    auto* amp = chain.parameters.getParameter("ampModel");
    // getValue is normalised, so it is converted back and rounded to a whole choice index before
    // the comparison.
    if (amp == nullptr || juce::roundToInt(amp->convertFrom0to1(amp->getValue())) != choiceIndex(AmpModel::capture))
        return;
    const auto name = storedFileName(capturePath);
    const int choice = fallbackAmpForCaptureName(name);
    setAmpModel(chain.parameters, choice, true);
    const juce::String ampName = choice >= 0 && choice < 5 ? ampNames[choice] : "";
    messageOut = "Capture not found: " + (name.isEmpty() ? juce::String("(no file)") : name) + ". Switched the amp to "
                 + ampName + ". Put the .nam back in VIRN's Captures folder, or pick one in the amp section.";
}

void CaptureService::setFullRigChoice(bool fullRig)
{
    chain.fullRigChoice.store(fullRig ? 1 : 0);
    // The answer is written beside the capture only when one is loaded and cabInName is set;
    // otherwise it lives in the atomic alone.
    if (chain.ampSlot.hasCapture.load() && chain.ampSlot.cabInName.load())
    {
        juce::File capture;
        {
            const juce::ScopedLock lock(chain.pathLock);
            // The file is copied under the lock so that the write to disk happens outside it.
            capture = ampCaptureFile;
        }
        if (capture != juce::File())
            writeFullRigChoice(capture, fullRig);
    }
    chain.sendChangeMessage();
}

juce::String CaptureService::loadPedalCapture(int slot, const juce::File& file)
{
    return loadPedalCapture(slot, file, nullptr);
}

juce::String CaptureService::loadPedalCapture(int slot, const juce::File& file, NamSlot::Prepared* built)
{
    if (slot < 0 || slot > 3)
        return "No such pedal slot.";
    // The fades are raised before the slot changes its model, whether the capture was built
    // beforehand or is built here.
    chain.rigs().raiseBothFades();
    juce::String error;
    if (built != nullptr)
        chain.pedalSlots[slot].installPrepared(error, *built);
    else
        chain.pedalSlots[slot].loadCapture(error, file);
    {
        const juce::ScopedLock lock(chain.pathLock);
        // Stored on success too, which empties the message of an earlier failure. The path below
        // changes only on success, so a failed load keeps the previous one.
        lastCaptureMessage = error;
    }
    if (error.isEmpty())
    {
        const juce::ScopedLock lock(chain.pathLock);
        pedalCapturePaths[slot] = file.getFullPathName();
    }
    chain.sendChangeMessage();
    return error;
}

std::shared_ptr<PreparedAmpCapture> CaptureService::preparePedalCapture(int slot, const juce::File& file) const
{
    auto prepared = std::make_shared<PreparedAmpCapture>();
    if (slot < 0 || slot > 3)
    {
        prepared->capture.error = "No such pedal slot.";
        return prepared;
    }
    try
    {
        chain.pedalSlots[slot].prepareCapture(prepared->capture, file);
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory becomes an ordinary error in the record, and the model is dropped
        // so that installPedalCapture refuses the record.
        prepared->capture.model.reset();
        prepared->capture.error = "Not enough memory to load this capture.";
    }
    return prepared;
}

juce::String CaptureService::installPedalCapture(int slot, const juce::File& file, PreparedAmpCapture* prepared)
{
    // With nothing prepared, the capture is read and built from the file during this call.
    if (prepared == nullptr)
        return loadPedalCapture(slot, file, nullptr);
    // A capture that did not build never dips the sound.
    if (prepared->capture.error.isNotEmpty() || prepared->capture.model == nullptr)
    {
        // A record can lack a model without carrying an error, so that case gets a general text;
        // an empty return would read as success.
        const auto error = prepared->capture.error.isNotEmpty() ? prepared->capture.error
                                                                : juce::String("Couldn't load this capture.");
        const juce::ScopedLock lock(chain.pathLock);
        lastCaptureMessage = error;
        return error;
    }
    return loadPedalCapture(slot, file, &prepared->capture);
}

int CaptureService::getFullRigChoice() const noexcept { return chain.fullRigChoice.load(); }

void CaptureService::clearPedalCapture(int slot)
{
    if (slot < 0 || slot > 3)
        return;
    // The slot is emptied first and its path second, and listeners are told once both agree.
    chain.pedalSlots[slot].clear();
    {
        const juce::ScopedLock lock(chain.pathLock);
        pedalCapturePaths[slot].clear();
    }
    chain.sendChangeMessage();
}

void CaptureService::forgetCaptureFolder()
{
    const juce::ScopedLock lock(chain.pathLock);
    captureFolder = juce::File();
    captureFolderFiles.clear();
    captureFolderIndex = -1;
}

juce::File CaptureService::loadedAmpCapture() const
{
    const juce::ScopedLock lock(chain.pathLock);
    return ampCaptureFile;
}

juce::String CaptureService::pedalCapturePath(int slot) const
{
    if (slot < 0 || slot > 3)
        return {};
    const juce::ScopedLock lock(chain.pathLock);
    return pedalCapturePaths[slot];
}

CaptureService::FolderPlace CaptureService::captureFolderPlace() const
{
    const juce::ScopedLock lock(chain.pathLock);
    // All three values are read under one lock, so the count and the index belong to the same
    // listing.
    return { captureFolder, captureFolderFiles.size(), captureFolderIndex };
}

juce::String CaptureService::getLastCaptureMessage() const
{
    const juce::ScopedLock lock(chain.pathLock);
    return lastCaptureMessage;
}

void CaptureService::setLastCaptureMessage(const juce::String& message)
{
    const juce::ScopedLock lock(chain.pathLock);
    lastCaptureMessage = message;
}

} // namespace virn
