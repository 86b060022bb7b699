#include "session/SessionFiles.h"

#include "session/SessionCodec.h"
#include "storage/FreshFiles.h"
#include "storage/PlainFile.h"
#include "storage/PresetFiles.h"
#include "storage/UserFolders.h"
#include "storage/WholeFile.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <deque>
#include <mutex>

namespace virn
{
namespace
{

// A file name holds 255 bytes, and a copy is written through a hidden temporary file named after
// it with 14 more. A name in a script of three or four bytes a character is cut further than the
// character count does; a name that fitted before keeps its place.
constexpr int maxRecoveredNameBytes = 241;

// The name cut on a character boundary to at most `maxBytes` bytes, its extension kept.
juce::String cutKeepingExtension(const juce::String& stem, const juce::String& extension, int maxBytes)
{
    return cutToUtf8Bytes(stem, maxBytes - int(extension.getNumBytesAsUTF8())) + extension;
}

juce::String lastPathComponent(const juce::String& path)
{
    const int cut = std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    return path.substring(cut + 1);
}

bool isReservedDeviceName(const juce::String& stem)
{
    static const juce::StringArray names { "CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$" };
    const auto upper = stem.trim().toUpperCase();
    if (names.contains(upper))
        return true;
    if (upper.length() == 4 && (upper.startsWith("COM") || upper.startsWith("LPT")))
        return juce::CharacterFunctions::isDigit(upper[3]);
    return false;
}

// A host saves its session, and some save their undo points, with every instance's files in
// it: compressing a capture again at each save took most of the state's 50 ms, and a session of
// ten tracks holds some thirty files. The files encoded last are kept with their bytes, which a
// save compares in full, so a file changed on disk (whatever its time stamp says) is encoded
// again, and the text is what encoding gives. What is kept is bounded by its bytes, not by a
// count of files, so a session's captures and IRs all stay, and one large capture too.
juce::String compressedBase64(const juce::MemoryBlock& content)
{
    struct Encoded
    {
        juce::MemoryBlock content;
        juce::String text;
        size_t bytes() const noexcept { return content.getSize() + text.getNumBytesAsUTF8(); }
    };
    static constexpr size_t keptBytes = size_t(32) << 20; // the files and their texts
    static std::mutex lock;
    static std::deque<Encoded> kept;
    static size_t keptTotal = 0;
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->content == content)
            {
                auto text = it->text;
                std::rotate(kept.begin(), it, it + 1);
                return text;
            }
    }
    const auto text = session::deflateZlib(content.getData(), content.getSize()).toBase64Encoding();
    if (const auto bytes = content.getSize() + text.getNumBytesAsUTF8(); bytes <= keptBytes / 2)
    {
        const std::lock_guard<std::mutex> hold(lock);
        kept.push_front({ content, text });
        keptTotal += bytes;
        while (keptTotal > keptBytes)
        {
            keptTotal -= kept.back().bytes();
            kept.pop_back();
        }
    }
    return text;
}

juce::String contentTag(const juce::MemoryBlock& data)
{
    return juce::SHA256(data.getData(), data.getSize()).toHexString().substring(0, 12);
}

bool holdsExactly(const juce::File& file, const juce::MemoryBlock& data)
{
    if (!file.existsAsFile() || file.getSize() != juce::int64(data.getSize()))
        return false;
    juce::MemoryBlock onDisk;
    if (!file.loadFileAsData(onDisk))
        return false;
    return onDisk == data;
}

bool writeWhole(const juce::File& target, const juce::MemoryBlock& data)
{
    return replaceFileWhole(target, data.getData(), data.getSize());
}

} // namespace

juce::String recoverableExtensions(const juce::String& key)
{
    if (key == "ampCapture" || key.startsWith("pedalCapture"))
        return "nam";
    if (key.startsWith("ir") || key.startsWith("userIr") || key == "spaceIr")
        return "wav;aif;aiff;flac";
    return {};
}

juce::File recoveredFilesFolder() { return dataFolder().getChildFile("Recovered Files"); }

juce::String safeRecoveredFileName(const juce::String& storedPath)
{
    juce::String name;
    for (auto c : lastPathComponent(storedPath))
    {
        if (c < 32 || c == 127 || juce::String("<>:\"/\\|?*").containsChar(c))
            continue;
        name << juce::String::charToString(c);
    }
    // Leading dots would make it hidden (or "." / ".."); trailing dots and spaces are
    // dropped by Windows and would alias another name.
    name = name.trimCharactersAtStart(". ").trimCharactersAtEnd(". ");

    if (name.length() > 120)
    {
        const auto ext = name.fromLastOccurrenceOf(".", true, false).substring(0, 16);
        name = name.substring(0, 120 - ext.length()) + ext;
    }
    if (int(name.getNumBytesAsUTF8()) > maxRecoveredNameBytes)
    {
        const int dot = name.lastIndexOfChar('.');
        const auto ext = dot > 0 ? name.substring(dot, dot + 16) : juce::String();
        name = cutKeepingExtension(dot > 0 ? name.substring(0, dot) : name, ext, maxRecoveredNameBytes);
    }

    const auto stem = name.upToFirstOccurrenceOf(".", false, false);
    if (name.isEmpty() || isReservedDeviceName(stem))
        name = "Recovered file" + (name.isEmpty() ? juce::String() : " " + name);
    return name;
}

void embedFileData(juce::ValueTree& files, const juce::String& key, const juce::String& path)
{
    files.setProperty(key, path, nullptr);
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return;
    const juce::File file(path);
    // A pipe or a device put in place of a loaded file would hold the save in its open.
    if (!isPlainFile(file) || file.getSize() > juce::int64(session::maxEmbeddedFileBytes))
        return;

    juce::FileInputStream in(file);
    if (!in.openedOk())
        return;
    juce::MemoryBlock content;
    in.readIntoMemoryBlock(content, juce::int64(session::maxEmbeddedFileBytes) + 1);
    if (content.getSize() > session::maxEmbeddedFileBytes)
        return; // grew while we read it
    files.setProperty(key + "_data", compressedBase64(content), nullptr);
}

juce::File recoverEmbeddedFile(const juce::ValueTree& files, const juce::String& key, const juce::File& recoveredFolder)
{
    const auto stored = files.getProperty(key).toString();
    if (stored.isEmpty())
        return {};
    if (juce::File::isAbsolutePath(stored))
    {
        const juce::File direct(stored);
        if (direct.existsAsFile())
            return direct;
    }

    // Only a file its key can load is written: a stranger's state may carry a script under any
    // name, and this folder is one a player browses and opens files from.
    const auto name = safeRecoveredFileName(stored);
    const auto extensions = recoverableExtensions(key);
    if (extensions.isEmpty() || !juce::File(name).hasFileExtension(extensions))
        return {};

    juce::MemoryBlock compressed, content;
    const auto text = files.getProperty(key + "_data").toString();
    if (!session::decodeBlockText(text, compressed, session::maxEmbeddedCompressedBytes)
        || !session::inflateZlib(compressed, content, session::maxEmbeddedFileBytes))
        return {};

    // Another restore may make the folder between the framework's look and its own mkdir, which
    // then fails: the folder is there all the same.
    if (!recoveredFolder.createDirectory() && !recoveredFolder.isDirectory())
        return {};

    const auto plain = recoveredFolder.getChildFile(name);
    // The content decides the second name, so the same file finds the same place on every
    // restore while a different file of the same name can never land on this one.
    const auto tagged = recoveredFolder.getChildFile(
        cutKeepingExtension(plain.getFileNameWithoutExtension(),
                            " (" + contentTag(content) + ")" + plain.getFileExtension(), maxRecoveredNameBytes));

    for (const auto& candidate : { plain, tagged })
        if (candidate.getParentDirectory() != recoveredFolder)
            return {}; // never outside the folder, whatever the name turned into

    if (holdsExactly(plain, content))
        return plain;
    // Restores of other instances may want this name at the same moment for another file: the
    // name is claimed in one step, so that only one of them writes it and the others go on to
    // their own tagged names, instead of each writing over the others and loading what came last.
    if (claimNewFile(plain))
    {
        if (writeWhole(plain, content))
            return plain;
        plain.deleteFile();
        return {};
    }
    // The tagged name is the content's own: whoever writes it at the same time writes these bytes.
    if (holdsExactly(tagged, content))
        return tagged;
    if (!tagged.exists() && writeWhole(tagged, content))
        return tagged;
    // Another restore may have put it there between the two looks above.
    return holdsExactly(tagged, content) ? tagged : juce::File();
}

} // namespace virn
