#pragma once

#include "dsp/synth/DavodoPatch.h"

#include <vector>

namespace virn::dsp
{

// The 14 factory patches in the order of the voice menu (index i is menu entry i). Built on the
// first call (thread-safe first-use initialisation), read-only afterwards, freed at exit. Any
// thread; the first call allocates, so the engine's constructor makes it before any audio runs.
const std::vector<DavodoPatch>& davodoPatches();

} // namespace virn::dsp
