#include "storage/EmbeddedAssets.h"

namespace virn
{

const void* findEmbeddedResource(const char*, size_t& size)
{
    size = 0;
    return nullptr;
}

} // namespace virn
