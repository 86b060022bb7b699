// The default cab IR files and the test for a built-in cab IR path.
#include "engines/cab/CabIrService.h"

#include "engines/cab/BuiltinCabIr.h"
#include "storage/EmbeddedAssets.h"
#include "storage/UserFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace virn
{
namespace
{

// The default IRs as shipped, or, while the content is not embedded, a built-in 4x12 voice
// written as a 24-bit mono WAV (44.1 kHz on the left, 48 kHz on the right).
const juce::MemoryBlock& defaultCabIrBytes(int index)
{
    // Both blocks are filled on the first call, whichever index is asked for. A resource that
    // isn't found leaves its block empty, which is the mark the return line tests.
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
    // These are also built on the first call, even when the embedded files are present, so that
    // call carries the cost of two syntheses.
    static const juce::MemoryBlock synthesised[2] = {
        [] {
            juce::MemoryBlock out;
            const auto ir = synthesiseBuiltinCabIr(44100.0, 0, 0);
            auto stream = std::make_unique<juce::MemoryOutputStream>(out, false);
            juce::WavAudioFormat wav;
            if (auto writer =
                    std::unique_ptr<juce::AudioFormatWriter>(wav.createWriterFor(stream.get(), 44100.0, 1, 24, {}, 0)))
            {
                // Once created, the writer owns the stream, so the unique_ptr must let go or it
                // would be deleted twice. If no writer is made, the unique_ptr still frees it. The
                // writer is destroyed at the end of this block, which finishes the WAV header and
                // the memory block before out is returned.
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
    // The choice is made per side, so one side can be embedded while the other is synthesised. The
    // index is not checked and must be 0 or 1.
    return blocks[index].getSize() > 0 ? blocks[index] : synthesised[index];
}

} // namespace

juce::String defaultCabIrName(int index) { return index == 0 ? "VIRN 4x12 Left.wav" : "VIRN 4x12 Right GREENBACK.wav"; }

// An empty File is the sign of failure, both when there is no content folder and when the write
// does not succeed.
juce::File defaultCabIrFile(int index)
{
    const auto dir = builtinContentFolder();
    if (dir == juce::File())
        return {};
    const auto file = dir.getChildFile(defaultCabIrName(index));
    const auto& bytes = defaultCabIrBytes(index);
    return writeCheckedFile(file, bytes.getData(), bytes.getSize()) ? file : juce::File();
}

juce::File ownDefaultCabIr(const juce::String& storedPath)
{
    // isBuiltinCabIr accepts an empty path, so it is turned away here first.
    if (storedPath.isEmpty() || !isBuiltinCabIr(storedPath))
        return {};
    // Both separators are searched, so a path stored on another platform still splits. With
    // neither, cut is -1 and the name is the whole string.
    const int cut = std::max(storedPath.lastIndexOfChar('/'), storedPath.lastIndexOfChar('\\'));
    const auto name = storedPath.substring(cut + 1);
    for (int index = 0; index < 2; ++index)
        if (name == defaultCabIrName(index))
            return defaultCabIrFile(index);
    return {};
}

bool isBuiltinCabIr(const juce::String& path)
{
    if (path.isEmpty())
        return true;
    const int cut = std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    const auto name = path.substring(cut + 1);
    // For "C:\VIRN-builtin\a.wav" this leaves "C:\VIRN-builtin", whose last part is then compared.
    // The max keeps a bare file name from passing -1 as the end.
    const auto folderPath = path.substring(0, std::max(0, cut));
    const int folderCut = std::max(folderPath.lastIndexOfChar('/'), folderPath.lastIndexOfChar('\\'));
    const auto folder = folderPath.substring(folderCut + 1);
    return (cut >= 0 && folder == "VIRN-builtin") || name.startsWith("VIRN Bass 8x10");
}

} // namespace virn
