#include "ui/look/EmbeddedImage.h"

#include "storage/EmbeddedAssets.h"

namespace virn::ui
{

juce::Image loadEmbeddedImage(const char* resourceName)
{
    size_t size = 0;
    const void* data = findEmbeddedResource(resourceName, size);
    if (data == nullptr || size == 0)
        return {};
    return juce::ImageCache::getFromMemory(data, static_cast<int>(size));
}

} // namespace virn::ui
