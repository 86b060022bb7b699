// The files a rig plays with: its amp capture, pedal captures, cab IRs and reverb IR. Each file
// the rig names and this computer holds is loaded; each slot the rig leaves empty returns to its
// built-in or empty state. What is missing, and what is there but does not load, goes into the
// load's report, and a slot whose file failed is cleared, so that a later save writes only what
// really plays.
#include "engines/capture/AmpCaptureBook.h"
#include "engines/capture/CaptureFiles.h"
#include "params/ParameterIds.h"
#include "processor/VirnProcessor.h"

#include <filesystem>
#include <system_error>

namespace virn
{
namespace
{

// A rig may name any path. Only a plain file is opened: a device or a pipe named by a hostile
// rig would stall the load (or never end it).
bool isPlainFile(const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(file.getFullPathName().toStdString()), error);
}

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

// Every file but the amp capture must still be where the rig says: an absolute path to an
// existing file. Anything else is listed as missing by its file name.
struct RigFileFinder
{
    const juce::ValueTree& files;
    RigLoadReport& report;

    juce::File operator()(const char* key) const
    {
        const auto path = files.getProperty(key).toString();
        if (path.isEmpty())
            return {};
        if (juce::File::isAbsolutePath(path))
            if (const juce::File file(path); isPlainFile(file))
                return file;
        report.missing.add(fileNameOf(path));
        return {};
    }
};

} // namespace

void RigService::clearPedalSlotAndSwitch(int slot)
{
    chain.captures().clearPedalCapture(slot);
    if (auto* on = chain.parameters.getParameter(pcapParamId(slot, "On")))
        on->setValueNotifyingHost(0.0f);
}

void RigService::restoreRigFiles(const juce::ValueTree& files, RigLoadReport& report)
{
    const RigFileFinder find { files, report };

    // The amp capture: where the rig says, else searched for by its file name.
    const auto ampPath = files.getProperty("ampCapture").toString();
    juce::File capture;
    if (ampPath.isNotEmpty())
    {
        if (juce::File::isAbsolutePath(ampPath) && isPlainFile(juce::File(ampPath)))
            capture = juce::File(ampPath);
        else
            capture = resolveCapturePath(ampPath, files.getProperty("capFolder").toString());
    }
    if (capture == juce::File() || !isPlainFile(capture) || isTestModelPath(capture))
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
        chain.ampSlot.loadCapture(error, capture);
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
    chain.captures().setCaptureFolder(files.getProperty("capFolder").toString());

    for (int slot = 0; slot < 4; ++slot)
    {
        const auto key = "pedalCapture" + juce::String(slot);
        const auto file = find(key.toRawUTF8());
        if (file == juce::File() || isTestModelPath(file))
        {
            clearPedalSlotAndSwitch(slot);
            continue;
        }
        raiseBothFades();
        const auto error = chain.captures().loadPedalCapture(slot, file);
        chain.captures().setLastCaptureMessage(error);
        if (error.isNotEmpty())
        {
            clearPedalSlotAndSwitch(slot);
            report.failed.add(file.getFileName() + " (" + error + ")");
        }
    }

    for (int mic = 0; mic < 2; ++mic)
    {
        const auto file = find(mic == 0 ? "ir0" : "ir1");
        if (file == juce::File())
        {
            chain.cabinets().clearCabIr(mic);
            continue;
        }
        juce::String error;
        chain.cabinets().loadCabIr(error, mic, file);
        if (error.isNotEmpty())
        {
            chain.cabinets().clearCabIr(mic);
            report.failed.add(file.getFileName() + " (" + error + ")");
        }
    }

    for (int mic = 0; mic < 2; ++mic)
    {
        const auto file = find(mic == 0 ? "irB" : "irB2");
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
        chain.cabinets().loadCabBIr(error, file, mic);
        if (error.isNotEmpty())
        {
            if (held)
                chain.cabinets().clearCabBIr(mic);
            report.failed.add(file.getFileName() + " (" + error + ")");
        }
    }

    const auto spaceIr = find("spaceIr");
    if (spaceIr == juce::File())
        chain.cabinets().removeSpaceIr();
    else
    {
        juce::String error;
        chain.cabinets().loadSpaceIr(error, spaceIr);
        if (error.isNotEmpty())
        {
            chain.cabinets().removeSpaceIr();
            report.failed.add(spaceIr.getFileName() + " (" + error + ")");
        }
    }
}

} // namespace virn
