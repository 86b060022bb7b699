#pragma once

#include <span>

namespace virn::dsp
{

// Names of the DAVODO synth patches in patch-table order; index i names patch i.
// The synth's patch table carries the same names; this list is what code outside the
// synth (the parameter layout's voice menu) may rely on. Constant data, any thread.
std::span<const char* const> davodoPatchNames() noexcept;

} // namespace virn::dsp
