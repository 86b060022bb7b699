#include "storage/FactoryContentStore.h"

#include "storage/BoundedJson.h"
#include "storage/EmbeddedAssets.h"
#include "storage/UserFolders.h"

#include <mutex>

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
    const auto builtin = builtinContentFolder();
    if (builtin == juce::File() || !makePrivateFolder(builtin.getChildFile("factory")))
        return {};
    const auto root = builtin.getChildFile("factory");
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
        if (data == nullptr || size == 0 || !makePrivateFolder(folder))
            continue;
        writeCheckedFile(folder.getChildFile(file), data, size);
    }
    return root;
}

} // namespace

juce::File embeddedFactoryContentRoot()
{
    // Written once, and again only when the folder went away or moved (another home).
    static std::mutex lock;
    static juce::File root;
    const std::lock_guard<std::mutex> hold(lock);
    const auto folder = builtinContentFolder();
    if (root != juce::File() && root.isDirectory() && folder != juce::File() && root.isAChildOf(folder))
        return root;
    try
    {
        root = extract();
    }
    catch (const std::bad_alloc&)
    {
        root = juce::File();
    }
    return root;
}

} // namespace virn
