/*
 * Holds the portable loops and the three kernel tables, and picks among them by asking the
 * processor at run time. The tables are constants with static lifetime, so the references and
 * pointers handed out stay valid while the program runs.
 */
#include "dsp/convolution/ConvolverKernels.h"

#include "model/cpu_features.h"

namespace virn::convolver
{
namespace
{
void headRunPortable(const float* reversed, const float* history, int taps, int count, float* out)
{
    for (int j = 0; j < count; ++j)
    {
        // Output j reads history[j] to history[j + taps - 1], so a run needs taps + count - 1
        // inputs.
        const float* window = history + j;
        // Eight running sums (taps is a multiple of 32), so the compiler can keep them in vector
        // lanes instead of one dependent chain of additions.
        float lanes[8] = {};
        for (int m = 0; m < taps; m += 8)
            for (int l = 0; l < 8; ++l)
                lanes[l] += reversed[m + l] * window[m + l];
        out[j] = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    }
}

void spectralMacPortable(const float* xr, const float* xi, const float* hr, const float* hi, float* ar, float* ai,
                         int bins)
{
    for (int b = 0; b < bins; ++b)
    {
        ar[b] += xr[b] * hr[b] - xi[b] * hi[b];
        ai[b] += xr[b] * hi[b] + xi[b] * hr[b];
    }
}

const Kernels portable { headRunPortable, spectralMacPortable };
const Kernels avx2 { headRunAvx2, spectralMacAvx2 };
// The AVX-512 functions finish their remainders in the AVX2 ones, so this set executes both kinds
// of instruction.
const Kernels avx512 { headRunAvx512, spectralMacAvx512 };
} // namespace

const Kernels& portableKernels() { return portable; }
const Kernels* avx2Kernels() { return nam::cpu_has_avx2_fma() ? &avx2 : nullptr; }
const Kernels* avx512Kernels() { return nam::avx512_usable() ? &avx512 : nullptr; }
const Kernels& chosenKernels()
{
    // Tested widest first, since the first usable set wins.
    if (const Kernels* widest = avx512Kernels())
        return *widest;
    return nam::cpu_has_avx2_fma() ? avx2 : portable;
}
} // namespace virn::convolver
