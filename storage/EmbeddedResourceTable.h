#pragma once

#include <cstddef>

namespace virn
{

// One entry of the embedded resource table that the build generates
// (assets/generators/embed_resources.cpp); the table ends with an entry whose name is null.
struct EmbeddedResource
{
    const char* name;
    const void* data;
    size_t size;
};

extern const EmbeddedResource embeddedResources[];

} // namespace virn
