/*
 * Splits a block into one stream per phase and later recombines the phase outputs, both through
 * the same prototype taps. init must come first, as it sizes the histories and sorts the taps by
 * phase.
 */
#include "engines/capture/OversamplerStage.h"

#include "engines/capture/OversamplerKernels.h"
#include "engines/capture/OversamplerTables.h"

#include <algorithm>
#include <cstring>

namespace virn
{

void OversamplerStage::init(int factor, int blockSize)
{
    if (factor == 4)
    {
        phases = 4;
        tapsPerPhase = kOversamplerTaps4x / 4;
        coefficients = oversamplerTable4x();
    }
    else
    {
        phases = 2;
        tapsPerPhase = kOversamplerTaps2x / 2;
        coefficients = oversamplerTable2x();
    }
    const size_t length = static_cast<size_t>(std::max(0, blockSize) + tapsPerPhase);
    history.assign(length, 0.0f);
    phaseHistory.assign(static_cast<size_t>(phases), std::vector<float>(length, 0.0f));
    phaseTaps.resize(static_cast<size_t>(phases * tapsPerPhase));
    // At 2x, phase 1 takes coefficients 1, 3, 5 and so on; its tap 3 is coefficient 3 * 2 + 1 = 7.
    for (int j = 0; j < phases; ++j)
        for (int k = 0; k < tapsPerPhase; ++k)
            phaseTaps[static_cast<size_t>(j * tapsPerPhase + k)] = coefficients[k * phases + j];
}

// audio thread
void OversamplerStage::clear() noexcept
{
    std::fill(history.begin(), history.end(), 0.0f);
    for (auto& h : phaseHistory)
        std::fill(h.begin(), h.end(), 0.0f);
}

// audio thread
void OversamplerStage::split(const float* in, int n, std::vector<float>* phaseIn) noexcept
{
    const int m = tapsPerPhase;
    float* hist = history.data();
    std::memcpy(hist + m, in, static_cast<size_t>(n) * sizeof(float));
    const float* x[] = { hist + m };
    for (int j = 0; j < phases; ++j)
    {
        const float* taps[] = { phaseTaps.data() + j * m };
        // Each phase's taps sum to 1 / phases, so scaling by phases restores unity gain: 4 * 0.25
        // = 1.
        oversampler::run({ taps, x, 1, m, n, static_cast<float>(phases), phaseIn[j].data() });
    }
    // The newest m samples become the next block's past. The ranges overlap when n < m, hence
    // memmove.
    std::memmove(hist, hist + n, static_cast<size_t>(m) * sizeof(float));
}

// audio thread
void OversamplerStage::combine(const std::vector<float>* phaseOut, int n, float* out) noexcept
{
    const int m = tapsPerPhase;
    for (int j = 0; j < phases; ++j)
        std::memcpy(phaseHistory[static_cast<size_t>(j)].data() + m, phaseOut[j].data(),
                    static_cast<size_t>(n) * sizeof(float));
    const float* taps[4] {};
    const float* z[4] {};
    // Taps and streams pair in opposite order, since tap 0 belongs to the newest oversampled
    // sample: at 4x, taps of phase 0 meet the output of phase 3.
    for (int p = 0; p < phases; ++p)
    {
        taps[p] = phaseTaps.data() + p * m;
        z[p] = phaseHistory[static_cast<size_t>(phases - 1 - p)].data() + m;
    }
    oversampler::run({ taps, z, phases, m, n, 1.0f, out });
    for (auto& h : phaseHistory)
        std::memmove(h.data(), h.data() + n, static_cast<size_t>(m) * sizeof(float));
}

} // namespace virn
