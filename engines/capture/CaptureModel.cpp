/*
 * Runs a neural amp model block by block, optionally oversampled by sharing the signal among
 * several copies of it. Changing the oversampling picks how many copies take part and clears the
 * filters between them. Once the input has been silent long enough, the models rest and their last
 * constant output is repeated. Output that is not finite raises a flag on the audio thread, and a
 * separate rebuild then replaces the models.
 */
#include "engines/capture/CaptureModel.h"

#include "model/loader.h"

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

// audio thread
void CaptureModel::noteOutput(const float* out, int n) noexcept
{
    // Without the kept source no rebuild is possible, so scanning would be wasted.
    if (!sourceKept)
        return;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(out[i]))
        {
            spoilt.store(true, std::memory_order_relaxed);
            return;
        }
}

void CaptureModel::rebuildIfSpoilt()
{
    if (!spoilt.load(std::memory_order_relaxed) || !sourceKept)
        return;
    try
    {
        auto fresh = nam::create_model(source, sourceLoadFlags);
        std::vector<std::unique_ptr<nam::DSP>> copies;
        // The full set is built before anything is replaced. One failed copy resets fresh, which
        // ends the loop and leaves the old models in place.
        for (size_t i = 0; i < extraInstances.size() && fresh != nullptr; ++i)
        {
            copies.push_back(nam::create_model(source, sourceLoadFlags));
            if (copies.back() == nullptr)
                fresh.reset();
        }
        if (fresh == nullptr)
            return;
        // These moves free the old models without a lock, so run must not be executing meanwhile.
        dsp = std::move(fresh);
        extraInstances = std::move(copies);
        untouchedSinceFit = false;
        spoilt.store(false, std::memory_order_relaxed);
    }
    catch (const std::exception&)
    {
        // Not enough memory for a second build: the model plays on as it is.
    }
}

int CaptureModel::oversamplingFor(int requested) const noexcept
{
    const int extra = static_cast<int>(extraInstances.size());
    if (extra == 0)
        return 0;
    // Each phase needs its own instance and dsp is the first, so 4x takes three extras. With one
    // or two, a request for 4 gets 2.
    if (requested >= 4)
        return extra >= 3 ? 4 : 2;
    if (requested >= 2)
        return 2;
    return 0;
}

void CaptureModel::measureSilenceSettling() noexcept
{
    modelsSettleAfter = dsp != nullptr ? dsp->silence_settles_after() : -1;
    for (const auto& extra : extraInstances)
    {
        const int settles = extra->silence_settles_after();
        // The slowest model decides, and one that never settles makes the result -1 for good: 100
        // and 300 give 300, 100 and -1 give -1. A negative value keeps run from resting.
        modelsSettleAfter = settles < 0 || modelsSettleAfter < 0 ? -1 : std::max(modelsSettleAfter, settles);
    }
    silentFrames = 0;
    outputSettled = false;
    framesRested = 0;
}

// audio thread
void CaptureModel::applyOversampling(int requested) noexcept
{
    const int factor = oversamplingFor(requested);
    if (factor != oversamplingFactor)
    {
        // Sound held in the filters from earlier use must not leak into the new setting.
        stage2x.clear();
        stage4x.clear();
        // The copies that join have not heard this silence.
        silentFrames = 0;
        outputSettled = false;
    }
    oversamplingFactor = factor;
    oversamplingActive = factor != 0;
    latency = latencyFor(factor);
}

// audio thread
void CaptureModel::run(const float* in, float* out, int n) noexcept
{
    // A block larger than the prepared buffers falls back to the single model, as nothing may be
    // allocated here.
    const bool phasesReady = !phaseIn.empty() && static_cast<int>(phaseIn[0].size()) >= n;
    auto& stage = oversamplingFactor == 4 ? stage4x : stage2x;
    const bool stageReady = stage.block() >= n && static_cast<int>(extraInstances.size()) + 1 >= stage.phases;
    const bool phased = oversamplingActive && phasesReady && stageReady;

    bool silent = true;
    for (int i = 0; i < n && silent; ++i)
        silent = in[i] == 0.0f;
    // Silence reaches the copies through the splitting filter and their output through the
    // combining one: each holds a sound for its taps.
    const long long settleAfter =
        modelsSettleAfter < 0 ? -1 : modelsSettleAfter + (phased ? 2LL * stage.tapsPerPhase : 0LL);
    if (silent && outputSettled && settleAfter >= 0 && silentFrames >= settleAfter)
    {
        // A model may answer silence with a constant other than zero, so that value is repeated to
        // avoid a step.
        std::fill(out, out + n, settledOutput);
        framesRested += n;
        return;
    }

    if (!phased)
    {
        float* inPtr = const_cast<float*>(in);
        dsp->process(&inPtr, &out, n);
    }
    else
    {
        // Each phase holds n samples, so at 4x a block of 64 becomes four runs of 64, one per
        // model.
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

    if (!silent)
    {
        silentFrames = 0;
        outputSettled = false;
        return;
    }
    // A whole block run on silence the models had already settled in: it rests from the next one
    // on, provided the block really held one value throughout.
    const bool settledBefore = settleAfter >= 0 && silentFrames >= settleAfter;
    // The cap keeps the counter from overflowing during endless silence.
    silentFrames = std::min(silentFrames + n, 1LL << 40);
    if (settledBefore && n > 0)
    {
        bool held = true;
        for (int i = 1; i < n && held; ++i)
            held = out[i] == out[0];
        outputSettled = held;
        settledOutput = out[0];
    }
}

// audio thread
void CaptureModel::dcBlock(const float* src, float* dst, int n) noexcept
{
    if (n <= 0)
        return;
    int i = 0;
    // The first block after a restart primes the filter and mutes 384 samples, across blocks if
    // needed: with blocks of 256, all of the first and half of the second.
    if (fresh)
    {
        dcPrevIn = src[0];
        dcPrevOut = 0.0f;
        startMute = 384;
        fresh = false;
    }
    for (; i < n && startMute > 0; ++i, --startMute)
    {
        // Tracking the input while muted means the first audible sample is a difference from its
        // neighbour, not a jump from zero.
        dcPrevIn = src[i];
        dcPrevOut = 0.0f;
        dst[i] = 0.0f;
    }
    for (; i < n; ++i)
    {
        const float x = src[i];
        // A constant input cancels in the difference, leaving only the decaying earlier output.
        // Reading src before writing dst lets both be the same buffer.
        const float y = dcCoeff * dcPrevOut + (x - dcPrevIn);
        dcPrevIn = x;
        dcPrevOut = y;
        dst[i] = y;
    }
    // Clears a vanishing tail before it reaches denormal floats, which can be slow to compute
    // with.
    if (std::abs(dcPrevOut) < 1e-20f)
        dcPrevOut = 0.0f;
}

} // namespace virn
