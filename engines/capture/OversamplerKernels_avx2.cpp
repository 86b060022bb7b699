/*
 * Builds the shared filter kernel at width 32, without contraction.
 */
#pragma GCC optimize("fp-contract=off")

#include "engines/capture/OversamplerKernels.inl"

namespace virn::oversampler
{
void runAvx2(const FirBlock& job) noexcept { firBlock<32, 4>(job); }
} // namespace virn::oversampler
