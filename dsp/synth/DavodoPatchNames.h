#pragma once

#include <span>

namespace virn::dsp
{

// Names of the DAVODO synth patches in patch-table order; index i names patch i. They are the
// names of the patch table itself (the first call builds the table); this list is what code
// outside the synth (the parameter layout's voice menu) relies on. Any thread.
std::span<const char* const> davodoPatchNames() noexcept;

} // namespace virn::dsp
