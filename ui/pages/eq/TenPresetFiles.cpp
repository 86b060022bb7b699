#include "ui/pages/eq/TenPresetFiles.h"

#include "storage/BoundedXml.h"
#include "storage/FolderLock.h"
#include "storage/FolderWalk.h"
#include "storage/PresetFiles.h"
#include "storage/TrashFiles.h"
#include "storage/UserDataStore.h"
#include "storage/WholeFile.h"

namespace virn::ui::tenfiles
{
namespace
{
juce::File fileFor(const juce::File& folder, const juce::String& name)
{
    const auto stem = fileStemFor(name);
    return stem.isEmpty() ? juce::File() : folder.getChildFile(stem + extension);
}

// The name the list shows for a file: the "name" it holds, in its one-line form, or the file
// name of a file that holds none or can not be read.
juce::String shownName(const juce::File& file)
{
    if (auto xml = readBoundedXmlFile(file); xml != nullptr && xml->hasAttribute("name"))
        return plainPresetName(xml->getStringAttribute("name"));
    return file.getFileNameWithoutExtension();
}

// The file that holds a preset: its own file when that shows the name, else the first that the
// list shows under the name. Two names may share a file name ("Lead" and "Lead?"): the file of
// that form belongs to the one it holds, so a copy holding the other is still found. A file of
// the name's own form that shows another name is the last resort, as before.
juce::File findPreset(const juce::File& folder, const juce::String& name)
{
    const auto direct = fileFor(folder, name);
    const bool directThere = direct != juce::File() && direct.existsAsFile();
    if (directThere && shownName(direct) == name)
        return direct;
    if (!folder.isDirectory())
        return {};
    for (const auto& file : folderEntries(folder, juce::File::findFiles, juce::String("*") + extension))
        if (file != direct && readBoundedXmlFile(file) != nullptr && shownName(file) == name)
            return file;
    return directThere ? direct : juce::File();
}

// Other instances of the player (the standalone program, plug-ins in hosts) save into the same
// folder. A rename reads the preset, writes it under the new name and deletes the old file: a
// save of the old name by another process in between would be deleted with it, so saves and
// renames hold the folder's lock. A folder that cannot be opened to be locked is written as
// before, without it.
constexpr int folderLockTimeoutMs = 2000;

FolderLock lockFolder(const juce::File& folder) { return { folder, "VIRN-presets-", folderLockTimeoutMs }; }

juce::String writeTree(const juce::File& file, const juce::ValueTree& tree)
{
    std::unique_ptr<juce::XmlElement> xml;
    try
    {
        xml = tree.createXml();
    }
    catch (const std::bad_alloc&)
    {
    }
    if (xml == nullptr)
        return "Couldn't serialise";
    if (!replaceFileWithText(file, xml->toString()))
        return "Couldn't write " + file.getFullPathName();
    return {};
}
} // namespace

juce::File presetsFolder() { return userDataDir().getChildFile("Presets").getChildFile("VirnTen"); }

juce::String fileStemFor(const juce::String& name)
{
    auto stem = juce::File::createLegalFileName(name.trim()).removeCharacters("/\\").trim();
    while (stem.startsWithChar('.'))
        stem = stem.substring(1).trimStart();
    return stem;
}

juce::StringArray list(const juce::File& folder)
{
    auto names = listPresetNames(folder, extension);
    names.sortNatural();
    return names;
}

juce::ValueTree read(const juce::File& folder, const juce::String& name)
{
    const auto file = findPreset(folder, name);
    return file == juce::File() ? juce::ValueTree() : readBoundedValueTree(file);
}

juce::String save(const juce::File& folder, const juce::String& name, const juce::ValueTree& tree, bool replace)
{
    if (fileStemFor(name).isEmpty())
        return "Please enter a name";
    if (!folder.createDirectory().wasOk())
        return "Can't create " + folder.getFullPathName();
    const auto own = fileFor(folder, name);
    const auto lock = lockFolder(folder);
    if (lock.timedOut())
        return "Couldn't write " + own.getFullPathName();
    if (!replace && own.existsAsFile())
        return "A preset called \"" + name + "\" already exists";
    // The preset replaced is the one the name loads, which a file manager's copy may hold under
    // another file name: writing the name's own file beside it would list the name twice.
    const auto held = replace ? findPreset(folder, name) : juce::File();
    return writeTree(held != juce::File() ? held : own, tree);
}

juce::String rename(const juce::File& folder, const juce::String& oldName, const juce::String& newName)
{
    const auto trimmed = newName.trim();
    if (fileStemFor(trimmed).isEmpty())
        return "Please enter a name";
    const auto lock = lockFolder(folder);
    if (lock.timedOut())
        return "Couldn't write " + fileFor(folder, trimmed).getFullPathName();
    const auto old = findPreset(folder, oldName);
    if (old == juce::File())
        return "\"" + oldName + "\" not found";
    auto tree = readBoundedValueTree(old);
    if (!tree.isValid())
        return "\"" + oldName + "\" not found";
    const auto target = fileFor(folder, trimmed);
    if (target != old && target.existsAsFile())
        return "A preset called \"" + trimmed + "\" already exists";
    // A copy made in a file manager may hold the new name under another file name: a second
    // preset of the name would list twice, and only one of them could be loaded.
    for (const auto& entry : listPresetFiles(folder, extension))
        if (entry.file != old && entry.name == trimmed)
            return "A preset called \"" + trimmed + "\" already exists";
    tree.setProperty("name", trimmed, nullptr);
    if (auto error = writeTree(target, tree); error.isNotEmpty())
        return error;
    if (target != old)
        old.deleteFile();
    return {};
}

juce::String remove(const juce::File& folder, const juce::String& name)
{
    const auto file = findPreset(folder, name);
    if (file == juce::File())
        return "\"" + name + "\" not found";
    return moveFileToTrash(file);
}

} // namespace virn::ui::tenfiles
