/*
 * Turns the host's one or two input channels into the conditioned mono signal that the chain works
 * on in place. In a normal pass the signal goes through channel choice, level capture, the return
 * rise, trim, gain, the clean copy with the tuner feed, and last the gate. The KEYS and resting
 * paths skip the conditioning and only refresh the clean copy, so ramps and gate wait where they
 * stood. Ramps and peak holds carry over between blocks, so prepare() must have set the rate
 * before any of them runs. Level capture and tuner ring are shared with other threads through
 * atomics.
 */
#include "chain/InputSection.h"

#include "chain/StageCrossfade.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
float blockPeak(const float* x, int n) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax(x, n);
    return std::max(std::fabs(range.getStart()), std::fabs(range.getEnd()));
}

// Share of the left channel in the mix: 1 for mode 0 (left), 0.5 for mode 1 (both), 0 for mode 2
// (right).
float weightForMode(int mode) noexcept { return mode == 0 ? 1.0f : (mode == 1 ? 0.5f : 0.0f); }
} // namespace

void InputSection::prepare(double sampleRate, int maxSubBlock, float inputTrimDb)
{
    rate = sampleRate;
    inputGain.reset(sampleRate, 0.03);
    inputGain.setCurrentAndTargetValue(inputGain.getTargetValue());
    inputTrim.reset(static_cast<int>(std::floor(0.08 * sampleRate)));
    // The trim starts at its requested value, so playback does not open with an 80 ms glide; -6 dB
    // starts at about 0.501.
    inputTrim.setCurrentAndTargetValue(std::pow(10.0f, inputTrimDb / 20.0f));
    inputPeakHold[0] = inputPeakHold[1] = 0.0f;
    inputMixWeight = 1.0f;
    returnGain = 1.0f;
    returnStep = 0.0f;
    mode = 0;
    // At 48 kHz a window is 960 samples, and 250 of them make 5 seconds. The lower bound keeps the
    // length at 1 or more.
    const int window = static_cast<int>(0.02 * sampleRate);
    levelCapture.windowLength = window < 2 ? 1 : window;
    levelCapture.stopCount = 250;
    cleanInput.setSize(1, std::max(1, maxSubBlock), false, true, false);
    gate.prepare(sampleRate);
    gateMeterGain = 1.0f;
}

void InputSection::chooseInput(const juce::AudioBuffer<float>& input, int start, int numInputs, float* work,
                               int n) noexcept
{
    if (numInputs < 1)
    {
        std::fill(work, work + n, 0.0f);
        return;
    }
    const float* L = input.getReadPointer(0, start);
    const float* R = numInputs >= 2 ? input.getReadPointer(1, start) : nullptr;
    const bool clear = input.hasBeenCleared();

    const float pL = clear ? 0.0f : blockPeak(L, n);
    const float pR = clear || R == nullptr ? 0.0f : blockPeak(R, n);
    // The held peaks fall by 0.25 dB per second whatever the block size, because the exponent
    // scales with n / rate. Pauses between notes therefore hardly move the choice.
    const float d = std::pow(10.0f, static_cast<float>(-0.0125 * n / rate));
    inputPeakHold[0] = std::max(inputPeakHold[0] * d, pL);
    inputPeakHold[1] = std::max(inputPeakHold[1] * d, pR);

    float w;
    // A right channel silent in this block, or absent, selects left at once, without consulting
    // the held peaks.
    if (pR <= 1e-5f)
    {
        mode = 0;
        w = 1.0f;
    }
    else if (inputPeakHold[1] > 0.001f && inputPeakHold[0] <= 1e-5f)
    {
        mode = 2;
        w = 0.0f;
    }
    else
    {
        // The floor, about -50 dB, keeps a nearly silent channel from producing a huge ratio.
        // Holds of 0.1 left and 0.02 right give r = -14 dB, so left is chosen; 0.1 and 0.08 give
        // -1.9 dB, so both are mixed. Between 6 and 12 dB either way no branch matches and the
        // earlier mode stays, which stops the choice from flickering at a boundary.
        constexpr float floor50 = 0.0031623f;
        const float hL = std::max(inputPeakHold[0], floor50), hR = std::max(inputPeakHold[1], floor50);
        const float r = 20.0f * std::log10(hR / hL);
        if (r < -12.0f)
            mode = 0;
        else if (r > 12.0f)
            mode = 2;
        else if (inputPeakHold[0] > floor50 && inputPeakHold[1] > floor50 && std::fabs(r) < 6.0f)
            mode = 1;
        w = weightForMode(mode);
    }

    if (R == nullptr)
    {
        std::copy(L, L + n, work);
        return;
    }
    // With identical channels every weight gives the same samples, so the weight can jump to its
    // target without a click.
    if (std::equal(L, L + n, R))
    {
        inputMixWeight = w;
        std::copy(L, L + n, work);
        return;
    }
    float m = inputMixWeight;
    if (w == 1.0f && m == 1.0f)
        std::copy(L, L + n, work);
    else if (m != w)
    {
        // A full move from left to right takes 10 ms, 480 samples at 48 kHz. The min and max land
        // exactly on the target, which the exact comparisons in later blocks depend on.
        const float step = static_cast<float>(1.0 / (0.01 * rate));
        for (int i = 0; i < n; ++i)
        {
            m = m < w ? std::min(w, m + step) : std::max(w, m - step);
            work[i] = m * L[i] + (1.0f - m) * R[i];
        }
        inputMixWeight = m;
    }
    else if (m == 0.0f)
        std::copy(R, R + n, work);
    else
        for (int i = 0; i < n; ++i)
            work[i] = (L[i] + R[i]) * 0.5f;
}

void InputSection::captureLevels(const float* work, int n) noexcept
{
    auto& cap = levelCapture;
    if (!cap.armed.load(std::memory_order_acquire))
        return;
    // A reset request is consumed only while armed, and it restarts the current window only; the
    // entry count is left alone.
    if (cap.resetRequest.exchange(false, std::memory_order_acq_rel))
    {
        cap.windowPeak = 0.0f;
        cap.windowCount = 0;
    }
    for (int i = 0; i < n; ++i)
    {
        cap.windowPeak = std::max(cap.windowPeak, std::fabs(work[i]));
        if (++cap.windowCount < cap.windowLength)
            continue;
        int entries = cap.entries.load(std::memory_order_relaxed);
        int completed = entries + 1;
        // The peak is written before the release store of the count, so a reader that acquires the
        // count also sees the peaks below it. With the table full nothing more is stored, but
        // `completed` still counts one past it, so the stop test can still end the capture.
        if (entries < InputLevelCapture::maxEntries)
        {
            cap.peaks[entries] = cap.windowPeak;
            cap.entries.store(entries + 1, std::memory_order_release);
            completed = entries + 1;
        }
        cap.windowPeak = 0.0f;
        cap.windowCount = 0;
        if (completed >= cap.stopCount)
        {
            cap.armed.store(false, std::memory_order_release);
            return;
        }
    }
}

void InputSection::copyCleanAndFeedTuner(const float* work, int n, bool tunerOn) noexcept
{
    // The clean copy is refreshed even with the tuner off, since cleanInputData() hands it to
    // later stages.
    cleanInput.copyFrom(0, 0, work, std::min(n, cleanInput.getNumSamples()));
    if (!tunerOn)
        return;
    const uint32_t start = tunerWritten.load(std::memory_order_relaxed);
    const uint32_t end = start + uint32_t(std::max(0, n));
    // A reader whose copy sees any of the new samples then sees the claim too, so it knows to
    // copy again: the claim is a read-modify-write whose acquire half keeps the samples' stores
    // after it, and the reader's read-modify-write after its copy is ordered against it (the
    // thread sanitizer follows this, where it cannot follow fences).
    tunerClaimed.exchange(end, std::memory_order_acq_rel);
    // Comparing with != and masking by a power-of-two size keeps the ring continuous when the
    // 32-bit count wraps.
    for (uint32_t k = start; k != end; ++k)
        tunerRing[k & uint32_t(tunerRingSize - 1)].store(work[k - start], std::memory_order_relaxed);
    tunerWritten.store(end, std::memory_order_release);
}

bool InputSection::copyTunerSamples(float* dest, int count) const noexcept
{
    count = std::clamp(count, 0, tunerRingSize);
    // How far the writer may advance past `end` before it overwrites the oldest sample wanted: for
    // a count of 16384 that is 49152 samples.
    const uint32_t room = uint32_t(tunerRingSize - count);
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const uint32_t end = tunerWritten.load(std::memory_order_acquire);
        const uint32_t first = end - uint32_t(count);
        for (int i = 0; i < count; ++i)
            dest[i] = tunerRing[(first + uint32_t(i)) & uint32_t(tunerRingSize - 1)].load(std::memory_order_relaxed);
        // Unsigned differences stay right across the counts' wrap.
        if (tunerClaimed.fetch_add(0, std::memory_order_acq_rel) - end <= room)
            return true;
    }
    // `dest` has been filled by the last attempt even here, so the caller must check the result
    // before using it.
    return false;
}

// audio thread
void InputSection::processNormal(const juce::AudioBuffer<float>& input, int startSample, int numInputs, float* work,
                                 int n, const InputSettings& s, float& gateFade, float fadeStep, float* dry) noexcept
{
    // Levels are captured before the return rise, trim and gain, so the stored peaks do not depend
    // on those settings.
    chooseInput(input, startSample, numInputs, work, n);
    captureLevels(work, n);
    // The rise is a smoothstep, (3 - 2f) f^2, so that it neither starts nor ends on a kink.
    if (returnGain < 1.0f)
        for (int i = 0; i < n; ++i)
        {
            returnGain = std::min(1.0f, returnGain + returnStep);
            work[i] *= (3.0f - 2.0f * returnGain) * returnGain * returnGain;
        }

    // Input trim: multiplicative, straight in dB over 80 ms.
    const float trimTarget = s.inputTrimDb == 0.0f ? 1.0f : std::pow(10.0f, s.inputTrimDb / 20.0f);
    if (trimTarget != inputTrim.getTargetValue())
        inputTrim.setTargetValue(trimTarget);
    // Work is skipped only when the trim is settled at exactly unity; a ramp back to 0 dB still
    // has to play out.
    if (!(s.inputTrimDb == 0.0f && !inputTrim.isSmoothing() && inputTrim.getCurrentValue() == 1.0f))
    {
        if (inputTrim.isSmoothing())
            for (int i = 0; i < n; ++i)
                work[i] *= inputTrim.getNextValue();
        else
            juce::FloatVectorOperations::multiply(work, inputTrim.getCurrentValue(), n);
    }
    inputTrimGainShown.store(inputTrim.getCurrentValue(), std::memory_order_relaxed);

    // Input gain: linear over 30 ms.
    const float gainTarget = std::pow(10.0f, (s.inGainDb + s.capTrimDb) / 20.0f);
    if (!juce::approximatelyEqual(gainTarget, inputGain.getTargetValue()))
        inputGain.setTargetValue(gainTarget);
    if (inputGain.isSmoothing())
        for (int i = 0; i < n; ++i)
            work[i] *= inputGain.getNextValue();
    else if (inputGain.getCurrentValue() != 1.0f)
        juce::FloatVectorOperations::multiply(work, inputGain.getCurrentValue(), n);

    // Taken after the gain but ahead of the gate, so the tuner and the clean copy still get quiet
    // note tails that the gate would close on.
    copyCleanAndFeedTuner(work, n, s.tunerOn);

    // Input gate: snapped while the output is silent, else the common crossfade.
    if (s.outputSilent)
        gateFade = s.gateOn ? 1.0f : 0.0f;
    float* channels[] = { work };
    float* dryChannels[] = { dry };
    runCrossfaded(channels, 1, n, s.gateOn, gateFade, fadeStep, dryChannels,
                  [&] { gate.process(work, n, s.gateThreshDb, s.gateTrack); });
    // With the gate switched off the meter reads 1 at once, even while its crossfade is still
    // running.
    gateMeterGain = s.gateOn ? gate.currentGain(s.gateTrack) : 1.0f;
}

void InputSection::fadeInFromSilence(double seconds) noexcept
{
    returnGain = 0.0f;
    // Half a second at 48 kHz gives a step of 1/24000 per sample. A zero duration gives a step of
    // 1, so the first sample is already at full level.
    returnStep = static_cast<float>(1.0 / std::max(1.0, seconds * rate));
}

void InputSection::rest(float* work, int n) noexcept
{
    std::fill(work, work + n, 0.0f);
    cleanInput.clear(0, 0, std::min(n, cleanInput.getNumSamples()));
}

void InputSection::keysAsCleanInput(const float* keysLeft, const float* keysRight, int n) noexcept
{
    float* clean = cleanInput.getWritePointer(0);
    const int m = std::min(n, cleanInput.getNumSamples());
    for (int i = 0; i < m; ++i)
        clean[i] = (keysLeft[i] + keysRight[i]) * 0.5f;
}

void InputSection::processKeysPass(const float* keysLeft, const float* keysRight, float* work, int n,
                                   const InputSettings& s) noexcept
{
    // Halving the sum keeps two full-scale channels within full scale. No trim, gain or gate
    // follows, hence the meter's 1.
    for (int i = 0; i < n; ++i)
        work[i] = (keysLeft[i] + keysRight[i]) * 0.5f;
    copyCleanAndFeedTuner(work, n, s.tunerOn);
    gateMeterGain = 1.0f;
}

} // namespace virn
