/*
 * Looks up embedded data by a linear, case-sensitive scan of the generated table; only the entry
 * with a null name stops it.
 */
#include "storage/EmbeddedAssets.h"

#include "storage/EmbeddedResourceTable.h"

#include <cstring>

namespace virn
{

const void* findEmbeddedResource(const char* name, size_t& size)
{
    size = 0;
    if (name == nullptr)
        return nullptr;
    for (const auto* r = embeddedResources; r->name != nullptr; ++r)
        if (std::strcmp(r->name, name) == 0)
        {
            size = r->size;
            return r->data;
        }
    return nullptr;
}

} // namespace virn
