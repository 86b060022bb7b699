// The processor's cabinet IR service: which IR file goes into which microphone, the event
// lines of every load and clear, the default cab and the remembered guitar cab.
#include "engines/cab/CabIrService.h"

#include "engines/cab/BuiltinCabIr.h"
#include "params/ParameterIds.h"
#include "processor/VirnProcessor.h"
#include "storage/EmbeddedAssets.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace virn
{
namespace
{

// Saved and restored by position: entry i pairs with savedGuitarCabValues[i], and both loops below
// count to 5, so a new switch has to change the list, the loops and that array together.
const char* const guitarCabParams[] = { "cabStereo", "mic1On", "mic2On", "mic1IrOn", "mic2IrOn" };

// The default IRs as shipped, or, while the content is not embedded, a built-in 4x12 voice
// written as a 24-bit mono WAV (44.1 kHz on the left, 48 kHz on the right).
const juce::MemoryBlock& defaultCabIrBytes(int index)
{
    // Both tables are filled once, on the first call, and never change afterwards, so the returned
    // reference stays valid for the life of the program. An empty block marks a resource that is
    // not embedded.
    static const juce::MemoryBlock blocks[2] = {
        [] {
            size_t size = 0;
            if (auto* data = findEmbeddedResource("defcab_left_wav", size); data != nullptr && size > 0)
                return juce::MemoryBlock(data, size);
            return juce::MemoryBlock();
        }(),
        [] {
            size_t size = 0;
            if (auto* data = findEmbeddedResource("defcab_right_wav", size); data != nullptr && size > 0)
                return juce::MemoryBlock(data, size);
            return juce::MemoryBlock();
        }(),
    };
    static const juce::MemoryBlock synthesised[2] = {
        [] {
            juce::MemoryBlock out;
            const auto ir = synthesiseBuiltinCabIr(44100.0, 0, 0);
            auto stream = std::make_unique<juce::MemoryOutputStream>(out, false);
            juce::WavAudioFormat wav;
            if (auto writer =
                    std::unique_ptr<juce::AudioFormatWriter>(wav.createWriterFor(stream.get(), 44100.0, 1, 24, {}, 0)))
            {
                // Once a writer exists it owns the stream, so the unique_ptr has to let go or the
                // stream would be deleted twice. If no writer was made, the unique_ptr still frees
                // it. The writer is destroyed at the end of this if, which completes the WAV
                // header in the block before it is returned.
                stream.release();
                writer->writeFromAudioSampleBuffer(ir, 0, ir.getNumSamples());
            }
            return out;
        }(),
        [] {
            juce::MemoryBlock out;
            const auto ir = synthesiseBuiltinCabIr(48000.0, 0, 3);
            auto stream = std::make_unique<juce::MemoryOutputStream>(out, false);
            juce::WavAudioFormat wav;
            if (auto writer =
                    std::unique_ptr<juce::AudioFormatWriter>(wav.createWriterFor(stream.get(), 48000.0, 1, 24, {}, 0)))
            {
                stream.release();
                writer->writeFromAudioSampleBuffer(ir, 0, ir.getNumSamples());
            }
            return out;
        }(),
    };
    // Each side is chosen on its own: with only the left resource embedded, index 0 gives the
    // shipped file and index 1 the synthesised one. The index is not checked here and must be 0 or
    // 1.
    return blocks[index].getSize() > 0 ? blocks[index] : synthesised[index];
}

} // namespace

juce::String defaultCabIrName(int index) { return index == 0 ? "VIRN 4x12 Left.wav" : "VIRN 4x12 Right GREENBACK.wav"; }

juce::File defaultCabIrFile(int index)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("VIRN-builtin");
    dir.createDirectory();
    const auto file = dir.getChildFile(defaultCabIrName(index));
    const auto& bytes = defaultCabIrBytes(index);
    // A file already there with the expected size is used as it is, so the disk is normally
    // written only once. The bytes go to a temporary file that then replaces the target, so that
    // nobody opens a half-written WAV. The path is returned even if the writing failed.
    if (!file.existsAsFile() || file.getSize() != juce::int64(bytes.getSize()))
    {
        juce::TemporaryFile temp(file);
        if (temp.getFile().replaceWithData(bytes.getData(), bytes.getSize()))
            temp.overwriteTargetFileWithTemporary();
    }
    return file;
}

// Judges by the text of the path alone, without touching the disk. An empty path counts as
// built-in because that is what clearCabIr leaves behind. Both kinds of slash are searched, so a
// path saved on another platform is still split correctly. For "/tmp/VIRN-builtin/a.wav", cut is
// 17, the folder path is "/tmp/VIRN-builtin", and its last part matches.
bool isBuiltinCabIr(const juce::String& path)
{
    if (path.isEmpty())
        return true;
    const int cut = std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    const auto name = path.substring(cut + 1);
    const auto folderPath = path.substring(0, std::max(0, cut));
    const int folderCut = std::max(folderPath.lastIndexOfChar('/'), folderPath.lastIndexOfChar('\\'));
    const auto folder = folderPath.substring(folderCut + 1);
    return (cut >= 0 && folder == "VIRN-builtin") || name.startsWith("VIRN Bass 8x10");
}

void VirnProcessor::loadCabIr(juce::String& error, int mic, const juce::File& ir)
{
    mic = mic > 0 ? 1 : 0;
    // The fades are requested before the IR is replaced, so that the change falls into a faded
    // output; chain B is asked too, since it sounds in the same block.
    raiseChainFade();
    if (chainB != nullptr)
        chainB->raiseChainFade();
    cabSimA.loadIrFile(error, mic, ir);
    logEvent("IR load mic " + juce::String(mic + 1) + ": " + ir.getFileName()
             + (error.isNotEmpty() ? " ERROR " + error : juce::String(" ok")));
    if (error.isEmpty())
    {
        // Stored only after a successful load, so a failed one leaves the path of the last good
        // IR. The lock covers just this assignment, never the file reading above.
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
    // Runs after a failed load as well, and after the new path is in place.
    refreshMicIrs(true);
    sendChangeMessage();
}

bool VirnProcessor::loadDefaultCab(bool rememberFirst)
{
    logEvent("default cab load");
    // This has to come before the loads and switches below, which overwrite the very paths and
    // values it saves.
    if (rememberFirst)
        rememberGuitarCab();
    raiseChainFade();
    if (chainB != nullptr)
        chainB->raiseChainFade();
    juce::String errors[2];
    for (int mic = 0; mic < 2; ++mic)
        loadCabIr(errors[mic], mic, defaultCabIrFile(mic));
    // Parameter values are normalised here, so 1.0 turns a switch on. All five are set even if an
    // IR failed to load; the return value reports that failure.
    for (auto* id : { "cabStereo", "mic2On", "mic1On", "mic1IrOn", "mic2IrOn" })
        if (auto* p = parameters.getParameter(id))
            p->setValueNotifyingHost(1.0f);
    return errors[0].isEmpty() && errors[1].isEmpty();
}

void VirnProcessor::rememberGuitarCab()
{
    const juce::ScopedLock lock(pathLock);
    // With built-in IRs on both microphones there is nothing of the player's to save, and an
    // earlier memory is kept: loading the default cab twice does not replace the remembered cab
    // with the default. One IR of the player's own is enough to save both microphones.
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
    // Both paths being empty can only mean that nothing is remembered, because rememberGuitarCab
    // refuses to save such a pair.
    if (saved[0].isEmpty() && saved[1].isEmpty())
        return false;
    for (int mic = 0; mic < 2; ++mic)
    {
        // juce::File expects an absolute path, so the text is checked before one is built from it.
        // A path that is empty, foreign to this platform or no longer on disk sends that
        // microphone back to the built-in cab, while the other one is still restored.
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
    // The memory is used up by a restore, so a second call returns false until a cab is remembered
    // again.
    const juce::ScopedLock lock(pathLock);
    savedGuitarCabPath[0].clear();
    savedGuitarCabPath[1].clear();
    return true;
}

} // namespace virn
