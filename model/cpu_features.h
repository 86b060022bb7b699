#pragma once
// Run-time checks before entering code compiled for AVX2 and FMA (the *_avx2.cpp files) or AVX-512
// (the *_avx512.cpp files).

namespace nam
{
// True when the processor runs AVX2 and FMA instructions. Cached; any thread.
bool cpu_has_avx2_fma();

// True when, beyond that, it runs AVX-512 (foundation and vector-length forms) for the *_avx512.cpp
// files. Cached; any thread.
bool cpu_has_avx512();

// cpu_has_avx512() unless held back (tests and benchmarks compare the AVX2 paths there). Any thread.
bool avx512_usable();
void hold_back_avx512(bool hold);
} // namespace nam
