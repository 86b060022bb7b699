#include "storage/PresetFiles.h"

#include "storage/BoundedXml.h"
#include "storage/FolderWalk.h"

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
    return folderEntries(folder, juce::File::findFiles, "*" + withDot(extension));
}

// The root's "name" attribute; whether it has one goes to `present`.
juce::String storedName(const juce::File& file, bool& present, bool& readable)
{
    present = false;
    readable = false;
    if (auto xml = readBoundedXmlFile(file))
    {
        readable = true;
        present = xml->hasAttribute("name");
        return xml->getStringAttribute("name");
    }
    return {};
}

juce::String shownName(const juce::File& file)
{
    bool present = false, readable = false;
    const auto name = storedName(file, present, readable);
    return present ? name : file.getFileNameWithoutExtension();
}

juce::File legalFile(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    return folder.getChildFile(legalPresetName(name) + withDot(extension));
}
} // namespace

juce::String presetTakenMessage(const juce::String& name)
{
    return "A preset called \"" + name.trim() + "\" already exists";
}

juce::String legalPresetName(const juce::String& name)
{
    auto legal = juce::File::createLegalFileName(name.trim()).trim();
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

juce::StringArray listPresetNames(const juce::File& folder, const juce::String& extension)
{
    juce::StringArray names;
    for (const auto& file : presetFiles(folder, extension))
        names.add(shownName(file));
    names.sortNatural();
    return names;
}

bool presetExists(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    return legalFile(folder, name, extension).existsAsFile();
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
    for (const auto& file : presetFiles(folder, extension))
    {
        bool present = false, readable = false;
        if (storedName(file, present, readable) == name && readable)
            return file;
    }
    return {};
}

juce::String savePresetTree(const juce::File& folder, const juce::String& name, const juce::String& extension,
                            const juce::ValueTree& tree, bool replace)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return "Please enter a name";
    if (!folder.createDirectory().wasOk())
        return "Can't create " + folder.getFullPathName();
    const auto target = legalFile(folder, trimmed, extension);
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
        juce::TemporaryFile temp(target);
        if (!temp.getFile().replaceWithText(xml->toString(), false, false, "\r\n")
            || !temp.overwriteTargetFileWithTemporary())
            return "Couldn't write " + target.getFullPathName();
    }
    catch (const std::bad_alloc&)
    {
        return "Couldn't write " + target.getFullPathName();
    }
    return {};
}

juce::ValueTree loadPresetTree(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    const auto file = findPresetFile(folder, name, extension);
    return file == juce::File() ? juce::ValueTree() : readBoundedValueTree(file);
}

juce::String renamePresetFile(const juce::File& folder, const juce::String& oldName, const juce::String& newName,
                              const juce::String& extension)
{
    if (newName.trim().isEmpty())
        return "Please enter a name";
    const auto source = findPresetFile(folder, oldName, extension);
    const auto tree = source == juce::File() ? juce::ValueTree() : readBoundedValueTree(source);
    if (!tree.isValid())
        return "\"" + oldName + "\" not found";
    const auto target = legalFile(folder, newName, extension);
    if (target != source && target.existsAsFile())
        return presetTakenMessage(newName);
    if (const auto error = savePresetTree(folder, newName, extension, tree, true); error.isNotEmpty())
        return error;
    // Only the file the tree came from goes, and never the one just written.
    if (source != target)
        source.deleteFile();
    return {};
}

juce::String deletePresetFile(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    const auto file = findPresetFile(folder, name, extension);
    if (file == juce::File())
        return "\"" + name + "\" not found";
    if (!file.exists())
        return {};
    if (!file.moveToTrash() && !file.deleteFile())
        return "Couldn't delete " + file.getFullPathName();
    return {};
}

} // namespace virn
