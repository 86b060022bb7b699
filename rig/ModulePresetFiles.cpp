#include "rig/ModulePresetFiles.h"

#include "storage/BoundedXml.h"
#include "storage/FolderWalk.h"
#include "storage/PlainFile.h"
#include "storage/PresetFiles.h"
#include "storage/TrashFiles.h"
#include "storage/UserDataStore.h"
#include "storage/WholeFile.h"

#include <cmath>

namespace virn
{
namespace
{
juce::Array<juce::File> presetFilesIn(const juce::File& folder)
{
    if (!folder.isDirectory())
        return {};
    auto files = folderEntries(folder, juce::File::findFiles, juce::String("*") + modulePresetExtension);
    files.removeIf([](const juce::File& file) { return isWholeFileTemporary(file); });
    return files;
}

// A preset file's root, or null for a missing, oversized, over-nested or non-XML file.
std::unique_ptr<juce::XmlElement> readPresetXml(const juce::File& file)
{
    if (!file.existsAsFile() || !isPlainFile(file) || file.getSize() > maxModulePresetBytes)
        return nullptr;
    // The framework's parser accepts a document cut off inside its root; a preset that lost its
    // end must not apply the half it kept.
    const auto text = file.loadFileAsString();
    if (!text.trimEnd().endsWithChar('>'))
        return nullptr;
    return parseBoundedXml(text);
}

// The name as every list shows a name read from a file: one line, cut where the rig lists cut,
// so that a hostile file's name of a hundred thousand characters does not hold the menu's and
// the status line's every paint.
juce::String shownPresetName(const juce::File& file)
{
    if (auto xml = readPresetXml(file))
        if (xml->hasAttribute("name"))
            return plainPresetName(xml->getStringAttribute("name"));
    return file.getFileNameWithoutExtension();
}

void writeParameter(juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(normalised);
    parameter.endChangeGesture();
}

juce::String parameterId(juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
        return withId->getParameterID();
    return {};
}
} // namespace

juce::File modulePresetFolder(const juce::String& module)
{
    return userDataDir().getChildFile("Presets").getChildFile(legalModulePresetName(module));
}

juce::StringArray modulePresetPrefixes(const juce::String& module)
{
    if (module == "TimeLab")
        return { "tl" };
    if (module == "SpaceLab")
        return { "sl" };
    if (module == "VirnTen")
        return { "teq" };
    return { "vl", "v1", "v2", "v3", "v4" };
}

juce::String legalModulePresetName(const juce::String& name)
{
    // 255 bytes less the ".virnpreset" extension and the two temporary files' "_temp" and eight
    // hex digits each.
    return legalPresetName(name, 255 - 11 - 2 * 13);
}

juce::File findModulePresetFile(const juce::File& folder, const juce::String& name)
{
    // A save puts the name in the file of its legal form, but the list also shows files put there
    // by hand: one named otherwise, or holding no name and shown by its file name. The file the
    // list showed the name for is the one to load or delete.
    const auto direct = folder.getChildFile(legalModulePresetName(name) + modulePresetExtension);
    if (direct.existsAsFile() && shownPresetName(direct) == name)
        return direct;
    for (const auto& file : presetFilesIn(folder))
        if (shownPresetName(file) == name)
            return file;
    return direct.existsAsFile() ? direct : juce::File();
}

juce::StringArray listModulePresets(const juce::String& module)
{
    juce::StringArray names;
    for (const auto& file : presetFilesIn(modulePresetFolder(module)))
        names.add(shownPresetName(file));
    // As every list of names: "Lead 2" before "Lead 10", letter case aside.
    names.sortNatural();
    return names;
}

juce::String saveModulePreset(juce::AudioProcessor& processor, const juce::String& module, const juce::String& name,
                              bool replace)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return "Please enter a name";
    const auto folder = modulePresetFolder(module);
    if (!folder.createDirectory())
        return "Can't create " + folder.getFullPathName();
    const auto own = folder.getChildFile(legalModulePresetName(trimmed) + modulePresetExtension);
    if (!replace && own.existsAsFile())
        return "A preset called \"" + trimmed + "\" already exists";
    // The preset replaced is the one the list shows under the name, which a file manager's copy
    // may hold under another file name: writing the name's own file instead would list the name
    // twice, and take the file of another name that shares its file name.
    const auto held = replace ? findModulePresetFile(folder, trimmed) : juce::File();
    const auto target = held != juce::File() ? held : own;

    juce::ValueTree tree("VIRN_PRESET");
    tree.setProperty("name", trimmed, nullptr);
    tree.setProperty("module", module, nullptr);
    tree.setProperty("format", 1, nullptr);
    const auto prefixes = modulePresetPrefixes(module);
    for (auto* parameter : processor.getParameters())
    {
        const auto id = parameterId(parameter);
        if (id.isEmpty())
            continue;
        for (const auto& prefix : prefixes)
            if (id.startsWith(prefix))
            {
                tree.setProperty(id, double(parameter->getValue()), nullptr);
                break;
            }
    }

    const auto xml = tree.createXml();
    if (xml == nullptr)
        return "Couldn't serialise";
    // Written whole beside the target and moved over it, so a failed write keeps the old preset.
    const bool written = replaceFileWithText(target, xml->toString());
    return written ? juce::String() : "Couldn't write " + target.getFullPathName();
}

bool loadModulePreset(juce::AudioProcessor& processor, const juce::String& module, const juce::String& name)
{
    const auto file = findModulePresetFile(modulePresetFolder(module), name);
    const auto xml = file == juce::File() ? nullptr : readPresetXml(file);
    if (xml == nullptr)
        return false;
    // Ping-pong came after the first ZADA ZAZ presets: one saved without it means "off".
    const bool resetsPingPong = module == "TimeLab";
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
        const auto id = parameterId(p);
        if (parameter == nullptr || id.isEmpty())
            continue;
        if (xml->hasAttribute(id))
        {
            const double v = xml->getDoubleAttribute(id);
            writeParameter(*parameter, std::isfinite(v) ? float(juce::jlimit(0.0, 1.0, v)) : 0.0f);
        }
        else if (resetsPingPong && (id == "tlPingPong" || id == "tlWidth"))
            writeParameter(*parameter, parameter->getDefaultValue());
    }
    return true;
}

juce::String deleteModulePreset(const juce::String& module, const juce::String& name)
{
    const auto file = findModulePresetFile(modulePresetFolder(module), name);
    if (file == juce::File())
        return "\"" + name + "\" not found";
    return moveFileToTrash(file);
}

} // namespace virn
