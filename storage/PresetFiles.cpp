#include "storage/PresetFiles.h"

#include "storage/BoundedXml.h"
#include "storage/FileStamp.h"
#include "storage/FolderLock.h"
#include "storage/FolderWalk.h"
#include "storage/TrashFiles.h"
#include "storage/WholeFile.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

namespace virn
{

namespace
{
juce::String withDot(const juce::String& extension)
{
    return extension.startsWithChar('.') ? extension : "." + extension;
}

juce::Array<juce::File> presetFiles(const juce::File& folder, const juce::String& extension)
{
    if (!folder.isDirectory())
        return {};
    auto files = folderEntries(folder, juce::File::findFiles, "*" + withDot(extension));
    files.removeIf([](const juce::File& file) { return isWholeFileTemporary(file); });
    return files;
}

struct StoredName
{
    FileStamp stamp {};
    juce::String name;
    bool present = false, readable = false;
};

// Every list of a folder reads the name inside each of its files, and parsing a rig file is
// what that costs: a library of thousands of rigs took most of a second at each menu open and
// each step. So the names read are kept per folder with the stamp of their file, and a file is
// read again only when its stamp changed. Each listing keeps only the files it saw, so the
// store holds no more than the folders hold. Any thread.
std::mutex storedNamesLock;
std::map<juce::String, std::map<juce::String, StoredName>> storedNames;

StoredName readStoredName(const juce::File& file, const FileStamp& stamp)
{
    StoredName read;
    read.stamp = stamp;
    if (auto xml = readBoundedXmlFile(file))
    {
        read.readable = true;
        read.present = xml->hasAttribute("name");
        read.name = plainPresetName(xml->getStringAttribute("name"));
    }
    return read;
}

StoredName storedNameOf(const juce::File& file)
{
    const auto stamp = fileStampOf(file);
    const auto folder = file.getParentDirectory().getFullPathName(), path = file.getFullPathName();
    if (stamp != FileStamp {})
    {
        const std::lock_guard<std::mutex> hold(storedNamesLock);
        if (const auto known = storedNames.find(folder); known != storedNames.end())
            if (const auto entry = known->second.find(path);
                entry != known->second.end() && entry->second.stamp == stamp)
                return entry->second;
    }
    return readStoredName(file, stamp);
}

// The root's "name" attribute; whether it has one goes to `present`.
juce::String storedName(const juce::File& file, bool& present, bool& readable)
{
    const auto read = storedNameOf(file);
    present = read.present;
    readable = read.readable;
    return read.name;
}

juce::File legalFile(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    return folder.getChildFile(legalPresetName(name) + withDot(extension));
}

// The standalone program and plug-ins in hosts save into the same folders. A rename reads the
// rig, writes it under the new name and deletes the old file: a save of the old name by another
// process in between would be deleted with it, so saves and renames hold the folder's lock. A
// folder that cannot be opened to be locked is written as before, without it.
constexpr int folderLockTimeoutMs = 2000;

FolderLock lockFolder(const juce::File& folder) { return { folder, "VIRN-presets-", folderLockTimeoutMs }; }

// The write of a save whose name is not empty and whose folder exists, under the folder's lock.
juce::String saveLocked(const juce::File& target, const juce::String& trimmed, const juce::ValueTree& tree,
                        bool replace)
{
    if (!replace && target.existsAsFile())
        return presetTakenMessage(trimmed);
    if (!tree.isValid())
        return "Couldn't serialise";
    try
    {
        auto copy = tree.createCopy();
        copy.setProperty("name", trimmed, nullptr);
        const auto xml = copy.createXml();
        if (xml == nullptr)
            return "Couldn't serialise";
        if (!replaceFileWithText(target, xml->toString()))
            return "Couldn't write " + target.getFullPathName();
    }
    catch (const std::bad_alloc&)
    {
        return "Couldn't write " + target.getFullPathName();
    }
    return {};
}
} // namespace

juce::String presetTakenMessage(const juce::String& name)
{
    return "A preset called \"" + name.trim() + "\" already exists";
}

bool breaksLine(juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

juce::String plainPresetName(const juce::String& whole)
{
    // A name of megabytes in a hostile file held every list, menu and paint that shows it for
    // seconds; no name the program lets a player type comes near the cut.
    const bool tooLong = int(whole.getCharPointer().lengthUpTo(size_t(kMaxPresetNameChars) + 1)) > kMaxPresetNameChars;
    const auto name = tooLong ? whole.substring(0, kMaxPresetNameChars) : whole;
    auto p = name.getCharPointer();
    while (!p.isEmpty() && !breaksLine(*p))
        ++p;
    if (p.isEmpty())
        return name;
    juce::String plain;
    plain.preallocateBytes(name.getNumBytesAsUTF8() + 1);
    bool inRun = false;
    for (auto q = name.getCharPointer(); !q.isEmpty();)
    {
        const auto c = q.getAndAdvance();
        if (breaksLine(c))
        {
            if (!inRun)
                plain += ' ';
            inRun = true;
            continue;
        }
        plain += c;
        inRun = false;
    }
    return plain;
}

juce::String cutToUtf8Bytes(const juce::String& text, int maxBytes)
{
    auto cut = text;
    while (int(cut.getNumBytesAsUTF8()) > maxBytes)
        cut = cut.dropLastCharacters(1);
    return cut;
}

juce::String legalPresetName(const juce::String& name, int maxBytes)
{
    auto legal = juce::File::createLegalFileName(name.trim()).trim();
    // A file name holds 255 bytes, and a save writes through temporary files named after the
    // target with more put before the extension: 128 characters of a script written with two to
    // four bytes each do not fit. The longest form kept is the longest a file could always be
    // written with, so that nothing saved before moves to another file.
    legal = cutToUtf8Bytes(legal, maxBytes).trimEnd();
    while (legal.startsWithChar('.'))
        legal = legal.substring(1);
    return legal.isEmpty() ? juce::String("Untitled") : legal;
}

juce::String nameWithSuffix(const juce::String& name, const juce::String& suffix)
{
    const auto tail = juce::File::createLegalFileName(suffix).trimEnd();
    // The legal form is never longer than the name, and is cut at 128 characters.
    auto head = name.trim().substring(0, 128);
    while (head.isNotEmpty() && !legalPresetName(head + suffix).endsWith(tail))
        head = head.dropLastCharacters(1).trimEnd();
    return head + suffix;
}

namespace
{
// Every file of the folder with its shown name, in the folder's order.
std::vector<PresetFileEntry> listedFiles(const juce::File& folder, const juce::String& extension)
{
    std::vector<PresetFileEntry> listed;
    const auto files = presetFiles(folder, extension);
    const auto key = folder.getFullPathName();
    std::map<juce::String, StoredName> known, seen;
    {
        const std::lock_guard<std::mutex> hold(storedNamesLock);
        if (const auto found = storedNames.find(key); found != storedNames.end())
            known = found->second;
    }
    for (const auto& file : files)
    {
        const auto stamp = fileStampOf(file);
        const auto path = file.getFullPathName();
        const auto entry = known.find(path);
        const auto read = entry != known.end() && stamp != FileStamp {} && entry->second.stamp == stamp
                              ? entry->second
                              : readStoredName(file, stamp);
        if (stamp != FileStamp {})
            seen[path] = read;
        listed.push_back({ read.present ? read.name : file.getFileNameWithoutExtension(), file });
    }
    {
        // Another extension in the same folder keeps its own entries.
        const std::lock_guard<std::mutex> hold(storedNamesLock);
        auto& stored = storedNames[key];
        for (auto it = stored.begin(); it != stored.end();)
            it = it->first.endsWithIgnoreCase(withDot(extension)) && seen.count(it->first) == 0 ? stored.erase(it)
                                                                                                : std::next(it);
        for (auto& [path, read] : seen)
            stored[path] = std::move(read);
        if (stored.empty())
            storedNames.erase(key);
    }
    return listed;
}

bool directlyIn(const juce::File& file, const juce::File& folder)
{
    return file != juce::File() && file.getParentDirectory() == folder;
}
} // namespace

juce::StringArray listPresetNames(const juce::File& folder, const juce::String& extension)
{
    juce::StringArray names;
    for (auto& entry : listedFiles(folder, extension))
        names.add(std::move(entry.name));
    names.sortNatural();
    return names;
}

std::vector<PresetFileEntry> listPresetFiles(const juce::File& folder, const juce::String& extension)
{
    auto listed = listedFiles(folder, extension);
    std::map<juce::String, int> count;
    for (const auto& entry : listed)
        ++count[entry.name];
    // Only a name shown twice asks which file it finds.
    std::map<juce::String, juce::File> found;
    for (const auto& [name, n] : count)
        if (n > 1)
            found[name] = findPresetFile(folder, name, extension);
    auto rank = [&found](const PresetFileEntry& entry) {
        const auto it = found.find(entry.name);
        return it != found.end() && it->second == entry.file ? 0 : 1;
    };
    std::sort(listed.begin(), listed.end(), [&rank](const PresetFileEntry& a, const PresetFileEntry& b) {
        if (const int order = a.name.compareNatural(b.name); order != 0)
            return order < 0;
        if (const int order = a.name.compare(b.name); order != 0)
            return order < 0;
        if (const int order = rank(a) - rank(b); order != 0)
            return order < 0;
        return a.file.getFileName() < b.file.getFileName();
    });
    return listed;
}

bool presetNameShared(const std::vector<PresetFileEntry>& listing, const juce::String& name)
{
    int n = 0;
    for (const auto& entry : listing)
        if (entry.name == name && ++n > 1)
            return true;
    return false;
}

bool presetNameListed(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    if (const auto direct = legalFile(folder, name, extension); direct.existsAsFile())
    {
        const auto read = storedNameOf(direct);
        if ((read.present ? read.name : direct.getFileNameWithoutExtension()) == name)
            return true;
    }
    return listPresetNames(folder, extension).contains(name);
}

bool presetExists(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    return legalFile(folder, name, extension).existsAsFile();
}

juce::String presetNameInFileOf(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    const auto file = legalFile(folder, name, extension);
    if (!file.existsAsFile())
        return {};
    const auto read = storedNameOf(file);
    return read.present ? read.name : file.getFileNameWithoutExtension();
}

juce::File findPresetFile(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    // Two names can share a legal form ("Lead" and "Lead?"): the file of that form belongs to the
    // name it stores, so that loading or deleting one never takes the other's file.
    const auto direct = legalFile(folder, name, extension);
    if (direct.existsAsFile())
    {
        bool present = false, readable = false;
        const auto stored = storedName(direct, present, readable);
        if (!present || stored == name || stored == name.trim())
            return direct;
    }
    // A file put there by hand that holds no name is listed by its file name, which need not be
    // the legal form of that name ("a?b", " Lead"): the list's name still reaches its file.
    for (const auto& file : presetFiles(folder, extension))
    {
        bool present = false, readable = false;
        const auto stored = storedName(file, present, readable);
        if (present ? stored == name && readable : file.getFileNameWithoutExtension() == name)
            return file;
    }
    return {};
}

juce::String savePresetTree(const juce::File& folder, const juce::String& name, const juce::String& extension,
                            const juce::ValueTree& tree, bool replace, const juce::File& into)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return "Please enter a name";
    if (!folder.createDirectory().wasOk())
        return "Can't create " + folder.getFullPathName();
    const auto target = directlyIn(into, folder) ? into : legalFile(folder, trimmed, extension);
    const auto lock = lockFolder(folder);
    if (lock.timedOut())
        return "Couldn't write " + target.getFullPathName();
    return saveLocked(target, trimmed, tree, replace);
}

juce::ValueTree loadPresetTree(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    const auto file = findPresetFile(folder, name, extension);
    return file == juce::File() ? juce::ValueTree() : readBoundedValueTree(file);
}

juce::String renamePresetFile(const juce::File& folder, const juce::String& oldName, const juce::String& newName,
                              const juce::String& extension, const juce::File& from)
{
    if (newName.trim().isEmpty())
        return "Please enter a name";
    const auto lock = lockFolder(folder);
    if (lock.timedOut())
        return "Couldn't write " + legalFile(folder, newName, extension).getFullPathName();
    const auto source = directlyIn(from, folder) ? from : findPresetFile(folder, oldName, extension);
    const auto tree = source == juce::File() ? juce::ValueTree() : readBoundedValueTree(source);
    if (!tree.isValid())
        return "\"" + oldName + "\" not found";
    const auto target = legalFile(folder, newName, extension);
    if (target != source && target.existsAsFile())
        return presetTakenMessage(newName);
    // A file of another name (a copy made in a file manager) may hold the new name: the rename
    // would make a second one, listed and found as one name that no row could tell apart.
    for (const auto& entry : listedFiles(folder, extension))
        if (entry.file != source && entry.name == newName.trim())
            return presetTakenMessage(newName);
    if (const auto error = saveLocked(target, newName.trim(), tree, true); error.isNotEmpty())
        return error;
    // Only the file the tree came from goes, and never the one just written.
    if (source != target)
        source.deleteFile();
    return {};
}

juce::String deletePresetFile(const juce::File& folder, const juce::String& name, const juce::String& extension,
                              const juce::File& from)
{
    const auto file = directlyIn(from, folder) ? from : findPresetFile(folder, name, extension);
    if (file == juce::File())
        return "\"" + name + "\" not found";
    return moveFileToTrash(file);
}

} // namespace virn
