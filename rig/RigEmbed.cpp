#include "rig/RigEmbed.h"

#include "storage/PlainFile.h"
#include "storage/PresetFiles.h"
#include "storage/WholeFile.h"

#include <cstring>
#include <set>

namespace virn
{

void visitFileRefs(juce::ValueTree rig, const std::function<void(juce::ValueTree)>& fn)
{
    // A hostile rig may nest CHAIN_B deeply; the walk is a loop, so depth costs no stack.
    for (auto node = rig; node.isValid();)
    {
        if (auto files = node.getChildWithName("FILES"); files.isValid())
            fn(files);
        const auto chainB = node.getChildWithName("CHAIN_B");
        node = chainB.getNumChildren() > 0 ? chainB.getChild(0) : juce::ValueTree();
    }
}

namespace RigStore
{
namespace
{
bool sameBytes(const juce::File& file, const juce::MemoryBlock& data)
{
    // A pipe has no size to differ: its open would wait for a writer.
    if (!isPlainFile(file) || file.getSize() != juce::int64(data.getSize()))
        return false;
    juce::MemoryBlock existing;
    return file.loadFileAsData(existing) && existing == data;
}

// A folder that already holds this many files of one name is not worth searching further.
constexpr int maxNumberedNames = 999;
// A file name holds 255 bytes, and an unpacked file is written through a temporary file named
// after it with 14 more: a long name in a script of several bytes a character is cut on a
// character boundary, its extension kept. A name that fitted keeps its place.
constexpr int maxUnpackedNameBytes = 241;

juce::String cutBeforeTail(const juce::String& head, const juce::String& tail)
{
    return cutToUtf8Bytes(head, maxUnpackedNameBytes - int(tail.getNumBytesAsUTF8())) + tail;
}

// Names that Windows takes for a device in any folder and with any extension: a file written
// there would go to the device (or nowhere) while the rig still pointed at it.
bool isDeviceName(const juce::String& fileName)
{
    const auto stem = fileName.upToFirstOccurrenceOf(".", false, false).trimEnd().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return true;
    if (stem.length() != 4 || !(stem.startsWith("COM") || stem.startsWith("LPT")))
        return false;
    const auto last = stem[3];
    return (last >= '0' && last <= '9') || last == 0xb9 || last == 0xb2 || last == 0xb3;
}

// The alphabet of the framework's memory-block base-64 form.
bool isEmbeddedDataChar(char c)
{
    return c == '.' || c == '+' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

const juce::StringArray& unpackableExtensions()
{
    static const juce::StringArray list { ".nam", ".wav", ".aif", ".aiff", ".flac" };
    return list;
}
} // namespace

bool namesNetworkShare(const juce::String& path) { return path.startsWith("\\\\") || path.startsWith("//"); }

juce::String storedFileNameOf(const juce::String& path)
{
    return path.fromLastOccurrenceOf("\\", false, false).fromLastOccurrenceOf("/", false, false);
}

void cutNetworkReferences(juce::ValueTree& rig)
{
    visitFileRefs(rig, [](juce::ValueTree files) {
        for (int i = 0; i < files.getNumProperties(); ++i)
        {
            const auto key = files.getPropertyName(i);
            if (const auto text = files.getProperty(key).toString(); namesNetworkShare(text))
                files.setProperty(key, storedFileNameOf(text), nullptr);
        }
    });
}

bool decodeEmbeddedData(const juce::String& text, juce::int64 maxBytes, juce::MemoryBlock& out)
{
    const int dot = text.indexOfChar('.');
    if (dot <= 0 || dot > 12)
        return false;
    const auto count = text.substring(0, dot);
    if (!count.containsOnly("0123456789"))
        return false;
    const auto declared = count.getLargeIntValue();
    if (declared < 0 || declared > maxBytes)
        return false;
    // The framework's decoder passes over characters outside its range and reads others of its
    // range as bits: a carried file damaged on the way came out of the declared size but wrong
    // from the damage on, and a damaged IR played as noise. So only the text the encoder writes
    // is decoded: six bits a character from its alphabet, as many as the declared bytes take,
    // checked before anything is allocated. The digits before the full stop are one byte each.
    const auto* chars = text.toRawUTF8() + dot + 1;
    const auto length = juce::int64(std::strlen(chars));
    if (length != (declared * 8 + 5) / 6)
        return false;
    for (juce::int64 i = 0; i < length; ++i)
        if (!isEmbeddedDataChar(chars[i]))
            return false;
    try
    {
        out.reset();
        return out.fromBase64Encoding(text) && juce::int64(out.getSize()) == declared;
    }
    catch (const std::bad_alloc&)
    {
        out.reset();
        return false;
    }
}

juce::String safeEmbeddedName(const juce::String& name)
{
    auto legal = juce::File::createLegalFileName(name);
    while (legal.startsWithChar('.'))
        legal = legal.substring(1);
    if (legal.trim().isEmpty())
        legal = "file";
    if (isDeviceName(legal))
        legal = "_" + legal;
    for (const auto& extension : unpackableExtensions())
        if (legal.endsWithIgnoreCase(extension) && legal.length() > extension.length())
        {
            if (int(legal.getNumBytesAsUTF8()) <= maxUnpackedNameBytes)
                return legal;
            const int dot = legal.length() - extension.length();
            return cutBeforeTail(legal.substring(0, dot), legal.substring(dot));
        }
    return {};
}

juce::ValueTree embedFiles(const juce::ValueTree& rig, const std::function<bool(const juce::File&)>& skip)
{
    auto copy = rig.createCopy();
    juce::ValueTree embed("EMBED");
    juce::StringArray packed;
    juce::int64 packedBytes = 0;
    visitFileRefs(copy, [&](juce::ValueTree files) {
        for (int i = 0; i < files.getNumProperties(); ++i)
        {
            const auto text = files.getProperty(files.getPropertyName(i)).toString();
            if (text.isEmpty() || packed.contains(text) || !juce::File::isAbsolutePath(text)
                || !isPlainFile(juce::File(text)))
                continue;
            const juce::File file(text);
            if (skip && skip(file))
                continue;
            const auto size = juce::jmax(juce::int64(0), file.getSize());
            if (size > kMaxEmbeddedFileBytes || packedBytes + size > kMaxEmbeddedPackedBytes)
                continue;
            juce::MemoryBlock data;
            if (!file.loadFileAsData(data) || juce::int64(data.getSize()) > kMaxEmbeddedFileBytes
                || packedBytes + juce::int64(data.getSize()) > kMaxEmbeddedPackedBytes)
                continue;
            juce::ValueTree entry("FILE");
            entry.setProperty("path", text, nullptr);
            entry.setProperty("name", file.getFileName(), nullptr);
            entry.setProperty("data", data.toBase64Encoding(), nullptr);
            embed.appendChild(entry, nullptr);
            packed.add(text);
            packedBytes += juce::int64(data.getSize());
        }
    });
    if (embed.getNumChildren() > 0)
        copy.appendChild(embed, nullptr);
    return copy;
}

int extractEmbedded(juce::ValueTree& rig, const juce::File& folder)
{
    auto embed = rig.getChildWithName("EMBED");
    if (!embed.isValid())
        return 0;
    std::map<juce::String, juce::String> moved; // lower-cased old reference -> new path
    int count = 0;
    juce::int64 total = 0;
    for (int i = 0; i < juce::jmin(embed.getNumChildren(), kMaxEmbeddedFiles); ++i)
    {
        const auto entry = embed.getChild(i);
        const auto name = safeEmbeddedName(entry.getProperty("name").toString());
        if (name.isEmpty())
            continue;
        juce::MemoryBlock data;
        if (!decodeEmbeddedData(entry.getProperty("data").toString(),
                                juce::jmin(kMaxEmbeddedFileBytes, kMaxEmbeddedTotalBytes - total), data))
            continue;
        folder.createDirectory();
        const auto base = name.upToLastOccurrenceOf(".", false, false);
        const auto extension = name.fromLastOccurrenceOf(".", true, false);
        auto target = folder.getChildFile(name);
        bool reused = false;
        for (int next = 2; target.exists() && next <= maxNumberedNames; ++next)
        {
            if (target.existsAsFile() && sameBytes(target, data))
            {
                reused = true;
                break;
            }
            target = folder.getChildFile(cutBeforeTail(base, " (" + juce::String(next) + ")" + extension));
        }
        if (!liesWithin(target, folder))
            continue;
        if (!reused)
        {
            if (target.exists())
                continue;
            const bool written = replaceFileWhole(target, data.getData(), data.getSize());
            if (!written)
                continue;
        }
        total += juce::int64(data.getSize());
        // An empty reference names no file: a carried file without its path must not fill them.
        if (const auto path = entry.getProperty("path").toString(); path.isNotEmpty())
            moved[path.toLowerCase()] = target.getFullPathName();
        ++count;
    }
    visitFileRefs(rig, [&](juce::ValueTree files) {
        for (int i = 0; i < files.getNumProperties(); ++i)
        {
            const auto key = files.getPropertyName(i);
            const auto text = files.getProperty(key).toString();
            const auto found = moved.find(text.toLowerCase());
            if (found != moved.end())
                files.setProperty(key, found->second, nullptr);
        }
    });
    rig.removeChild(embed, nullptr);
    return count;
}

} // namespace RigStore
} // namespace virn
