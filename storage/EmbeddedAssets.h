#pragma once

#include <cstddef>

namespace virn
{

// The embedded content of the deliverable, by resource name ("ampcap_virivu_nam").
// STILL A STAND-IN: the content generator is still to be built; until then no resource is
// embedded and every look-up finds nothing (size 0, null data).
const void* findEmbeddedResource(const char* name, size_t& size);

} // namespace virn
