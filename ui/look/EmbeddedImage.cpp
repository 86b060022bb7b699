/*
 * Finds a picture by exact name in the embedded table and turns its bytes into an image through
 * the framework's image cache.
 */
#include "ui/look/EmbeddedImage.h"

#include "storage/EmbeddedResourceTable.h"

#include <cstring>

namespace virn
{
// Generated at build time (assets/generators/embed_resources.cpp), ended by a null name.
extern const EmbeddedResource embeddedPictures[];
} // namespace virn

namespace virn::ui
{

const void* findEmbeddedPicture(const char* name, size_t& size)
{
    size = 0;
    if (name == nullptr)
        return nullptr;
    // The entry with a null name ends the table; no count is kept, so the walk depends on that
    // entry.
    for (const auto* r = embeddedPictures; r->name != nullptr; ++r)
        if (std::strcmp(r->name, name) == 0)
        {
            size = r->size;
            return r->data;
        }
    return nullptr;
}

juce::Image loadEmbeddedImage(const char* resourceName)
{
    size_t size = 0;
    const void* data = findEmbeddedPicture(resourceName, size);
    if (data == nullptr || size == 0)
        return {};
    return juce::ImageCache::getFromMemory(data, static_cast<int>(size));
}

} // namespace virn::ui
