/*
 * Picks the widest LSTM kernel usable at the moment and supplies the portable step as the
 * fallback. The step and block choices test the same conditions in the same order, so they agree
 * on the vector width.
 */
#include "model/lstm_kernels.h"

#include <cmath>

#include "model/cpu_features.h"
#include "model/wavenet/conv_kernel.h"

namespace nam::lstm::kernels
{
namespace
{
inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }
} // namespace

StepFunction chosen_step()
{
    if (nam::wavenet::kernels::avx512_kernels_usable())
        return step_avx512;
    if (nam::cpu_has_avx2_fma() && !nam::wavenet::kernels::portable_kernels_forced())
        return step_avx2;
    return step_portable;
}

void step(const CellStep& s) { chosen_step()(s); }

int chosen_block_width()
{
    if (nam::wavenet::kernels::avx512_kernels_usable())
        return 16;
    if (nam::cpu_has_avx2_fma() && !nam::wavenet::kernels::portable_kernels_forced())
        return 8;
    return 0;
}

void step_portable(const CellStep& s)
{
    const int R = s.rows_padded;
    for (int r = 0; r < R; ++r)
        s.gates[r] = s.bias[r];
    // Every column is summed before xh is written below, so all gates see the previous hidden
    // state.
    for (int k = 0; k < s.columns; ++k)
    {
        const float x = s.xh[k];
        const float* w = s.weights + static_cast<long>(k) * R;
        for (int r = 0; r < R; ++r)
            s.gates[r] += w[r] * x;
    }
    const int H = s.hidden;
    const int I = s.columns - H;
    // Gate rows lie i, f, g, o: with 3 hidden units, unit 1's forget gate is at index 4.
    for (int j = 0; j < H; ++j)
        s.cell[j] = sigmoid(s.gates[H + j]) * s.cell[j] + sigmoid(s.gates[j]) * std::tanh(s.gates[2 * H + j]);
    for (int j = 0; j < H; ++j)
        s.xh[I + j] = sigmoid(s.gates[3 * H + j]) * std::tanh(s.cell[j]);
}
} // namespace nam::lstm::kernels
