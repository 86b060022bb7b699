/*
 * Builds the shared filter kernel at width 64, without contraction.
 */
#pragma GCC optimize("fp-contract=off")

#include "engines/capture/OversamplerKernels.inl"

namespace virn::oversampler
{
void runAvx512(const FirBlock& job) noexcept { firBlock<64, 4>(job); }
} // namespace virn::oversampler
