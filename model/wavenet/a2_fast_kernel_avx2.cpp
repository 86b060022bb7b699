#include <cmath>

#include "model/wavenet/a2_fast_kernel.h"

#define A2_MADD(a, b, c) std::fma((a), (b), (c))
#define A2_ENTRY a2_process_block_avx2
#include "model/wavenet/a2_fast_kernel.inl"
