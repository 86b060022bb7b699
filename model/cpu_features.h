#pragma once
// Run-time check before entering code compiled for AVX2 and FMA (the *_avx2.cpp files).

namespace nam
{
// True when the processor runs AVX2 and FMA instructions. Cached; any thread.
bool cpu_has_avx2_fma();
} // namespace nam
