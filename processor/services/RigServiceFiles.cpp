// The files a rig plays with: its amp capture, pedal captures, cab IRs and reverb IR. Each file
// the rig names and this computer holds is loaded; each slot the rig leaves empty returns to its
// built-in or empty state. What is missing, and what is there but does not load, goes into the
// load's report, and a slot whose file failed is cleared, so that a later save writes only what
// really plays.
#include "engines/capture/AmpCaptureBook.h"
#include "engines/capture/CaptureFiles.h"
#include "params/ParameterIds.h"
#include "processor/VirnProcessor.h"
#include "storage/PlainFile.h"

namespace virn
{
namespace
{

const char* const ampChoiceNames[] = { "DOVUDO", "DAZU", "ZOZEROZOVO", "CAPTURE", "VIRIVU BX" };

// Rigs travel between systems, so either separator ends a folder name.
juce::String fileNameOf(const juce::String& path)
{
    return path.substring(std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\')) + 1);
}

juce::String ampNameForCapture(const juce::String& fileName)
{
    const int choice = fallbackAmpForCaptureName(fileName);
    return choice >= 0 && choice < 5 ? ampChoiceNames[choice] : "";
}

// A file the prepare found, its missing name listed where the load meets it.
juce::File take(const FoundRigFile& found, RigLoadReport& report)
{
    if (found.missingName.isNotEmpty())
        report.missing.add(found.missingName);
    return found.file;
}

} // namespace

void RigService::installCapture(NamSlot& slot, juce::String& error, const juce::File& file, PreparedCapture& prepared)
{
    if (const auto built = prepared.take(slot, file))
        slot.installPrepared(error, *built);
    else
        slot.loadCapture(error, file);
}

void RigService::clearPedalSlotAndSwitch(int slot)
{
    chain.captures().clearPedalCapture(slot);
    if (auto* on = chain.parameters.getParameter(pcapParamId(slot, "On")))
        on->setValueNotifyingHost(0.0f);
}

void RigService::restoreRigFiles(const juce::ValueTree& files, RigLoadReport& report, PreparedChainFiles& prepared)
{
    if (!prepared.found)
    {
        ChainFileRequest names;
        readRigTreeFileNames(names, files);
        findRigTreeFiles(prepared, names);
    }

    const auto ampPath = storedPathText(files.getProperty("ampCapture"));
    const juce::File capture = prepared.ampCapture;
    if (prepared.ampSlotTaken)
    {
        // The player's newer pick plays on, with the folder it came from.
    }
    else if (capture == juce::File())
    {
        chain.captures().clearAmpCapture();
        juce::String fallback;
        chain.captures().fallBackFromMissingCapture(fallback, ampPath);
        if (fallback.isNotEmpty())
            report.missing.add(fileNameOf(ampPath) + " (amp switched to " + ampNameForCapture(fileNameOf(ampPath))
                               + ")");
    }
    else
    {
        raiseBothFades();
        juce::String error, result;
        installCapture(chain.ampSlot, error, capture, prepared.amp);
        chain.captures().onAmpCaptureLoaded(result, capture, error, false);
        chain.captures().setLastCaptureMessage(result);
        if (result.isNotEmpty())
        {
            // The slot would go on playing the previous rig's capture under this rig's name.
            chain.captures().clearAmpCapture();
            juce::String fallback;
            chain.captures().fallBackFromMissingCapture(fallback, ampPath);
            report.failed.add(capture.getFileName() + " (" + result
                              + (fallback.isNotEmpty() ? "; amp switched to " + ampNameForCapture(capture.getFileName())
                                                       : juce::String())
                              + ")");
        }
    }
    if (!prepared.ampSlotTaken)
        chain.captures().setCaptureFolder(storedPathText(files.getProperty("capFolder")));

    for (int slot = 0; slot < 4; ++slot)
    {
        const auto file = take(prepared.pedalFiles[slot], report);
        if (file == juce::File() || isTestModelPath(file))
        {
            clearPedalSlotAndSwitch(slot);
            continue;
        }
        raiseBothFades();
        const auto built = prepared.pedals[slot].take(chain.pedalSlots[slot], file);
        const auto error = chain.captures().loadPedalCapture(slot, file, built.get());
        chain.captures().setLastCaptureMessage(error);
        if (error.isNotEmpty())
        {
            clearPedalSlotAndSwitch(slot);
            report.failed.add(file.getFileName() + " (" + error + ")");
        }
    }

    for (int mic = 0; mic < 2; ++mic)
    {
        const auto file = take(prepared.irFiles[mic], report);
        if (file == juce::File())
        {
            chain.cabinets().clearCabIr(mic);
            continue;
        }
        juce::String error;
        chain.cabinets().loadCabIr(error, mic, file, prepared.cabIrs[mic].take(file).get());
        if (error.isNotEmpty())
        {
            chain.cabinets().clearCabIr(mic);
            report.failed.add(file.getFileName() + " (" + error + ")");
        }
    }

    for (int mic = 0; mic < 2; ++mic)
    {
        const auto file = take(prepared.irFiles[2 + mic], report);
        bool held = false;
        {
            const juce::ScopedLock lock(chain.pathLock);
            held = chain.cabinets().cabIrPath(1, mic).isNotEmpty();
        }
        if (file == juce::File())
        {
            if (held)
                chain.cabinets().clearCabBIr(mic);
            continue;
        }
        juce::String error;
        chain.cabinets().loadCabBIr(error, file, mic, prepared.cabIrs[2 + mic].take(file).get());
        if (error.isNotEmpty())
        {
            if (held)
                chain.cabinets().clearCabBIr(mic);
            report.failed.add(file.getFileName() + " (" + error + ")");
        }
    }

    const auto spaceIr = take(prepared.spaceIr, report);
    if (spaceIr == juce::File())
        chain.cabinets().removeSpaceIr();
    else
    {
        juce::String error = prepared.spaceIrError;
        chain.cabinets().installSpaceIr(error, spaceIr, prepared.spaceIrRead);
        if (error.isNotEmpty())
        {
            chain.cabinets().removeSpaceIr();
            report.failed.add(spaceIr.getFileName() + " (" + error + ")");
        }
    }
}

} // namespace virn
