/*
 * Keeps a delayed copy of the input and crossfades between it and the chain's output when the
 * bypass switches. Each block goes through begin(), then the chain if it is to play, then
 * finish(). The input must enter the delay line exactly once per block: begin() writes it when the
 * chain plays, finish() when it rests. A settling block adds holdInput() and giveInputBack()
 * around the silent chain run.
 */
#include "processor/BypassPath.h"

#include <algorithm>
#include <cmath>

namespace virn
{

void BypassPath::prepare(double sampleRate, int maxBlock)
{
    // A power of two lets a bit mask wrap the positions: at 48 kHz, 4801 rounds up to 8192 and the
    // mask is 8191.
    const int size = juce::nextPowerOfTwo(std::max(1, int(0.1 * sampleRate)) + 1);
    for (auto& d : delay)
        d.assign(size_t(size), 0.0f);
    const int longestFade = std::clamp(maxBlock, 512, 16384);
    for (auto& d : dry)
        d.assign(size_t(longestFade), 0.0f);
    mask = size - 1;
    write = 0;
    // The fade's change per sample: 1/720 at 48 kHz.
    step = float(1.0 / (0.015 * std::max(1.0, sampleRate)));
    wet = target = 1.0f;
    started = fading = returning = settling = false;
    // The captures remember well under a tenth of a second; four times that lets the longest of
    // them, and a cabinet's impulse response, come to rest.
    settleLength = int(std::ceil(0.43 * std::max(1.0, sampleRate)));
    rested = 0;
}

float BypassPath::input(const juce::AudioBuffer<float>& buffer, int channel, int i) const noexcept
{
    return inputs > 0 ? buffer.getReadPointer(std::min(channel, inputs - 1))[i] : 0.0f;
}

// audio thread
bool BypassPath::begin(const juce::AudioBuffer<float>& buffer, int numInputs, int latency, bool bypassed) noexcept
{
    const int n = buffer.getNumSamples();
    blockLength = n;
    inputs = std::clamp(std::min(numInputs, buffer.getNumChannels()), 0, 2);
    target = bypassed ? 0.0f : 1.0f;
    fading = returning = false;
    if (delay[0].empty())
        return !bypassed;
    // The lag may not exceed the mask, or the read position would wrap onto newer samples.
    lag = std::clamp(latency, 0, mask);
    // Nothing has played yet that a fade would have to leave.
    if (!started)
    {
        wet = target;
        started = true;
    }
    // Tested before wet can jump below. A bypass undone in mid-fade has wet above 0 and does not
    // count as a return, since the chain never rested.
    returning = !bypassed && wet <= 0.0f;
    if (wet != target && n > int(dry[0].size()))
        wet = target;
    fading = wet != target;
    const bool rests = bypassed && !fading;
    // Uses the count before this block is added: with a settle length of about 20640 and blocks of
    // 512, the first 41 blocks settle. A block in which the chain plays normally sets the count
    // back to 0.
    settling = rests && rested < settleLength && n <= int(dry[0].size());
    rested = rests ? std::min(settleLength, rested + n) : 0;
    if (fading)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                // The write position still marks this block's start here. With a lag of 100,
                // samples 0 to 99 come from the delay line and the rest from the block itself.
                const int j = i - lag;
                dry[c][size_t(i)] = j < 0 ? delay[c][size_t((write + j) & mask)] : input(buffer, c, j);
            }
    // The input goes into the delay now, as the chain is about to overwrite it; a resting chain
    // leaves it in the buffer, where finish() takes it from.
    if (!rests)
        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < 2; ++c)
                delay[c][size_t(write)] = input(buffer, c, i);
            write = (write + 1) & mask;
        }
    return !rests;
}

void BypassPath::playDelayedInput(juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int outputs = std::min(buffer.getNumChannels(), 2);
    float* out[2] { outputs > 0 ? buffer.getWritePointer(0) : nullptr,
                    outputs > 1 ? buffer.getWritePointer(1) : nullptr };
    for (int i = 0; i < n; ++i)
    {
        // Both inputs are read before either output is written: they share the buffer.
        const float x[2] { input(buffer, 0, i), input(buffer, 1, i) };
        // The new sample is stored before the delayed one is read, so a lag of 0 plays the current
        // input.
        const int read = (write - lag) & mask;
        for (int c = 0; c < 2; ++c)
        {
            delay[c][size_t(write)] = x[c];
            if (out[c] != nullptr)
                out[c][i] = delay[c][size_t(read)];
        }
        write = (write + 1) & mask;
    }
}

void BypassPath::holdInput(juce::AudioBuffer<float>& buffer) noexcept
{
    // Borrows the crossfade's buffers, which are free because a settling block never fades.
    const int n = std::min(buffer.getNumSamples(), int(dry[0].size()));
    for (int c = 0; c < inputs; ++c)
        std::copy_n(buffer.getReadPointer(c), n, dry[c].data());
    buffer.clear();
}

void BypassPath::giveInputBack(juce::AudioBuffer<float>& buffer) noexcept
{
    // Restores just the input channels; finish() then overwrites outputs 0 and 1 and clears the
    // others.
    const int n = std::min(buffer.getNumSamples(), int(dry[0].size()));
    for (int c = 0; c < inputs; ++c)
        std::copy_n(dry[c].data(), n, buffer.getWritePointer(c));
}

// audio thread
void BypassPath::finish(juce::AudioBuffer<float>& buffer) noexcept
{
    returning = false;
    const bool bypassed = target <= 0.0f;
    const int channels = buffer.getNumChannels();
    // When the block length differs from the one begin() saw, the prepared fade does not fit this
    // buffer, so a bypass falls back to silence.
    if (delay[0].empty() || blockLength != buffer.getNumSamples())
    {
        if (bypassed)
            buffer.clear();
        return;
    }
    if (bypassed)
        for (int c = 2; c < channels; ++c)
            buffer.clear(c, 0, blockLength);
    if (!fading)
    {
        if (bypassed)
            playDelayedInput(buffer);
        return;
    }
    fading = false;
    const int outputs = std::min(channels, 2);
    for (int i = 0; i < blockLength; ++i)
    {
        // The min and max land exactly on the target, which begin() relies on when it compares the
        // two for equality. A fade longer than the block carries on in the next one.
        wet = target > wet ? std::min(target, wet + step) : std::max(target, wet - step);
        for (int c = 0; c < outputs; ++c)
        {
            float* out = buffer.getWritePointer(c);
            out[i] = wet * out[i] + (1.0f - wet) * dry[c][size_t(i)];
        }
    }
}

} // namespace virn
