#pragma once

#include <cstddef>

namespace virn
{

// The embedded content of the deliverable, by resource name ("davodo_violin_bin"): the data and
// its size in bytes, or null and size 0 for a name that is not embedded. The content is made by
// the generators of assets/ at build time (assets/README.md); it is constant and lives as long as
// the program. Any thread.
const void* findEmbeddedResource(const char* name, size_t& size);

} // namespace virn
