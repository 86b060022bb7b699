/*
 * Builds the shared A2 block kernel with plain multiply and add.
 */
#include "model/wavenet/a2_fast_kernel.h"

#define A2_MADD(a, b, c) ((a) * (b) + (c))
#define A2_ENTRY a2_process_block_portable
#include "model/wavenet/a2_fast_kernel.inl"
