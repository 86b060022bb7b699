// The prepare half of a rig load: finding the files a rig names, building its captures and reading
// its IRs, off the message thread when the load is asynchronous. What it finds, builds and reads
// is handed to the install, which decides nothing here differently from a load that reads as it
// goes.
#include "processor/services/RigFilePrepare.h"

#include "engines/cab/CabIrService.h"
#include "engines/capture/CaptureFiles.h"
#include "storage/PlainFile.h"

namespace virn
{
namespace
{

// Rigs travel between systems, so either separator ends a folder name.
juce::String storedFileName(const juce::String& path)
{
    return path.substring(std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\')) + 1);
}

// Every file but the amp capture must still be where the rig says: an absolute path to an
// existing file. Anything else is listed as missing by its file name.
FoundRigFile findRigFile(const juce::String& path)
{
    FoundRigFile found;
    if (path.isEmpty())
        return found;
    if (juce::File::isAbsolutePath(path))
        if (const juce::File file(path); isPlainFile(file))
        {
            found.file = file;
            return found;
        }
    found.missingName = storedFileName(path);
    return found;
}

// The amp capture: where the rig says, else searched for by its file name. Empty when there is
// none to load.
juce::File findAmpCapture(const juce::String& ampPath, const juce::String& capFolder)
{
    juce::File capture;
    if (ampPath.isNotEmpty())
    {
        if (juce::File::isAbsolutePath(ampPath) && isPlainFile(juce::File(ampPath)))
            capture = juce::File(ampPath);
        else
            capture = resolveCapturePath(ampPath, capFolder);
    }
    if (capture == juce::File() || !isPlainFile(capture) || isTestModelPath(capture))
        return {};
    return capture;
}

PreparedCapture buildCapture(const NamSlot* slot, const juce::File& file, const std::function<bool()>& superseded)
{
    PreparedCapture built;
    built.file = file;
    if (slot == nullptr || file == juce::File() || (superseded && superseded()))
        return built;
    built.lite = slot->lite.load();
    auto capture = std::make_shared<NamSlot::Prepared>();
    slot->prepareCapture(*capture, file);
    // A size change while it was built leaves the capture to the install.
    if (slot->lite.load() == built.lite)
        built.capture = std::move(capture);
    return built;
}

void prepareChain(PreparedChainFiles& out, const ChainFileRequest& request, const std::function<bool()>& superseded)
{
    juce::File amp = request.ampFile;
    juce::File pedals[4];
    for (int slot = 0; slot < 4; ++slot)
        pedals[slot] = request.pedalFiles[slot];

    if (request.fromRigTree)
    {
        findRigTreeFiles(out, request);
        amp = out.ampCapture;
        for (int slot = 0; slot < 4; ++slot)
        {
            const auto& file = out.pedalFiles[slot].file;
            pedals[slot] = file == juce::File() || isTestModelPath(file) ? juce::File() : file;
        }
    }

    out.amp = buildCapture(request.ampSlot, amp, superseded);
    for (int slot = 0; slot < 4; ++slot)
        out.pedals[slot] = buildCapture(request.pedalSlots[slot], pedals[slot], superseded);
    for (int i = 0; i < 4; ++i)
    {
        const auto file = request.fromRigTree ? out.irFiles[i].file : request.cabIrFiles[i];
        if (file != juce::File() && !(superseded && superseded()))
            out.cabIrs[i].read = std::make_shared<ReadCabIr>(readAndConditionCabIr(file));
    }
}

} // namespace

std::shared_ptr<NamSlot::Prepared> PreparedCapture::take(const NamSlot& slot, const juce::File& wanted)
{
    if (capture == nullptr || file != wanted || lite != slot.lite.load())
        return nullptr;
    return std::exchange(capture, nullptr);
}

std::shared_ptr<ReadCabIr> PreparedIr::take(const juce::File& wanted)
{
    if (read == nullptr || read->file != wanted)
        return nullptr;
    return std::exchange(read, nullptr);
}

void findRigTreeFiles(PreparedChainFiles& out, const ChainFileRequest& request)
{
    out.ampCapture = findAmpCapture(request.ampPath, request.capFolder);
    for (int slot = 0; slot < 4; ++slot)
        out.pedalFiles[slot] = findRigFile(request.pedalPaths[slot]);
    for (int i = 0; i < 4; ++i)
        out.irFiles[i] = findRigFile(request.irPaths[i]);
    out.spaceIr = findRigFile(request.spaceIrPath);
    if (out.spaceIr.file != juce::File())
        out.spaceIrError = readReverbIr(out.spaceIr.file, out.spaceIrRead);
    out.found = true;
}

void readRigTreeFileNames(ChainFileRequest& into, const juce::ValueTree& files)
{
    into.fromRigTree = true;
    into.ampPath = storedPathText(files.getProperty("ampCapture"));
    into.capFolder = storedPathText(files.getProperty("capFolder"));
    for (int slot = 0; slot < 4; ++slot)
        into.pedalPaths[slot] = storedPathText(files.getProperty("pedalCapture" + juce::String(slot)));
    const char* const irKeys[4] = { "ir0", "ir1", "irB", "irB2" };
    for (int i = 0; i < 4; ++i)
    {
        into.irPaths[i] = storedPathText(files.getProperty(irKeys[i]));
        // The default cab IRs come from the program's own copy, wherever the rig says they lay.
        if (const auto own = ownDefaultCabIr(into.irPaths[i]); own != juce::File())
            into.irPaths[i] = own.getFullPathName();
    }
    into.spaceIrPath = storedPathText(files.getProperty("spaceIr"));
}

PreparedRigFiles prepareRigFiles(const RigFileRequest& request, const std::function<bool()>& superseded)
{
    PreparedRigFiles out;
    // Running out of memory leaves what is not built yet to the install, which meets the
    // same failure there as a load that builds as it goes and reports it the same way.
    try
    {
        prepareChain(out.chainA, request.chainA, superseded);
        if (request.chainB.has_value())
            prepareChain(out.chainB, *request.chainB, superseded);
    }
    catch (const std::bad_alloc&)
    {
    }
    return out;
}

} // namespace virn
