#include "engines/capture/CaptureModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virn
{

CaptureModel::~CaptureModel()
{
    // Buffers and converters first, the models last, as they were built.
    output.reset();
    fifo = {};
    resampledIn = {};
    resampledOut = {};
    resampleIn = {};
    resampleOut = {};
    phaseIn = {};
    phaseOut = {};
    stage2x = {};
    stage4x = {};
    extraInstances.clear();
    dsp.reset();
}

int CaptureModel::oversamplingFor(int requested) const noexcept
{
    const int extra = static_cast<int>(extraInstances.size());
    if (extra == 0)
        return 0;
    if (requested >= 4)
        return extra >= 3 ? 4 : 2;
    if (requested >= 2)
        return 2;
    return 0;
}

// audio thread
void CaptureModel::applyOversampling(int requested) noexcept
{
    const int factor = oversamplingFor(requested);
    if (factor != oversamplingFactor)
    {
        stage2x.clear();
        stage4x.clear();
    }
    oversamplingFactor = factor;
    oversamplingActive = factor != 0;
}

// audio thread
void CaptureModel::run(const float* in, float* out, int n) noexcept
{
    const bool phasesReady = !phaseIn.empty() && static_cast<int>(phaseIn[0].size()) >= n;
    auto& stage = oversamplingFactor == 4 ? stage4x : stage2x;
    const bool stageReady = stage.block() >= n && static_cast<int>(extraInstances.size()) + 1 >= stage.phases;
    if (!oversamplingActive || !phasesReady || !stageReady)
    {
        float* inPtr = const_cast<float*>(in);
        dsp->process(&inPtr, &out, n);
        return;
    }
    stage.split(in, n, phaseIn.data());
    for (int j = 0; j < stage.phases; ++j)
    {
        nam::DSP& model = j == 0 ? *dsp : *extraInstances[static_cast<size_t>(j - 1)];
        float* inPtr = phaseIn[static_cast<size_t>(j)].data();
        float* outPtr = phaseOut[static_cast<size_t>(j)].data();
        model.process(&inPtr, &outPtr, n);
    }
    stage.combine(phaseOut.data(), n, out);
}

// audio thread
void CaptureModel::dcBlock(const float* src, float* dst, int n) noexcept
{
    if (n <= 0)
        return;
    int i = 0;
    if (fresh)
    {
        dcPrevIn = src[0];
        dcPrevOut = 0.0f;
        startMute = 384;
        fresh = false;
    }
    for (; i < n && startMute > 0; ++i, --startMute)
    {
        dcPrevIn = src[i];
        dcPrevOut = 0.0f;
        dst[i] = 0.0f;
    }
    for (; i < n; ++i)
    {
        const float x = src[i];
        const float y = dcCoeff * dcPrevOut + (x - dcPrevIn);
        dcPrevIn = x;
        dcPrevOut = y;
        dst[i] = y;
    }
    if (std::abs(dcPrevOut) < 1e-20f)
        dcPrevOut = 0.0f;
}

} // namespace virn
