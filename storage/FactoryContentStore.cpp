#include "storage/FactoryContentStore.h"

#include "storage/BoundedJson.h"
#include "storage/EmbeddedAssets.h"

namespace virn
{
namespace
{

// A name from the embedded index becomes a file only when it is a plain file name: nothing that
// could climb out of the folder or name a device.
bool plainFileName(const juce::String& name)
{
    return name.isNotEmpty() && name.length() < 200 && !name.containsAnyOf("/\\:") && name != "." && name != ".."
           && !name.startsWithChar('.');
}

bool writeOut(const juce::File& target, const void* data, size_t size)
{
    if (target.existsAsFile() && target.getSize() == static_cast<juce::int64>(size))
        return true;
    juce::TemporaryFile temp(target);
    return temp.getFile().replaceWithData(data, size) && temp.overwriteTargetFileWithTemporary();
}

juce::File extract()
{
    size_t indexSize = 0;
    const void* index = findEmbeddedResource("factory_content_json", indexSize);
    if (index == nullptr || indexSize == 0)
        return {};
    const auto entries =
        parseBoundedJson(juce::String::fromUTF8(static_cast<const char*>(index), static_cast<int>(indexSize)));
    if (!entries.isArray())
        return {};
    const auto root =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("VIRN-builtin").getChildFile("factory");
    if (!root.createDirectory())
        return {};
    for (const auto& entry : *entries.getArray())
    {
        const auto kind = entry["kind"].toString();
        const auto file = entry["file"].toString();
        const auto resource = entry["resource"].toString();
        if ((kind != "captures" && kind != "irs") || !plainFileName(file))
            continue;
        size_t size = 0;
        const void* data = findEmbeddedResource(resource.toRawUTF8(), size);
        const auto folder = root.getChildFile(kind);
        if (data == nullptr || size == 0 || !folder.createDirectory())
            continue;
        writeOut(folder.getChildFile(file), data, size);
    }
    return root;
}

} // namespace

juce::File embeddedFactoryContentRoot()
{
    static const juce::File root = [] {
        try
        {
            return extract();
        }
        catch (const std::bad_alloc&)
        {
            return juce::File();
        }
    }();
    return root;
}

} // namespace virn
