/*
 * Picks the widest filter path the CPU can run, at run time. Contraction is off because fused
 * multiply-adds would round differently.
 */
#pragma GCC optimize("fp-contract=off")

#include "engines/capture/OversamplerKernels.inl"

#include "model/cpu_features.h"

namespace virn::oversampler
{
void runPortable(const FirBlock& job) noexcept { firBlock<16, 4>(job); }

void run(const FirBlock& job) noexcept
{
    if (nam::avx512_usable())
        runAvx512(job);
    else if (nam::cpu_has_avx2_fma())
        runAvx2(job);
    else
        runPortable(job);
}
} // namespace virn::oversampler
