#include "processor/BypassPath.h"

#include <algorithm>

namespace virn
{

void BypassPath::prepare(double sampleRate)
{
    const int size = juce::nextPowerOfTwo(std::max(1, int(0.1 * sampleRate)) + 1);
    for (auto& d : delay)
        d.assign(size_t(size), 0.0f);
    mask = size - 1;
    write = 0;
    fresh = true;
}

// audio thread
void BypassPath::process(juce::AudioBuffer<float>& buffer, int numInputs, int latency) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    for (int c = 2; c < channels; ++c)
        buffer.clear(c, 0, n);
    if (delay[0].empty())
    {
        buffer.clear();
        return;
    }
    if (fresh)
    {
        for (auto& d : delay)
            std::fill(d.begin(), d.end(), 0.0f);
        fresh = false;
    }
    const int outputs = std::min(channels, 2);
    const int lag = std::clamp(latency, 0, mask);
    float* out[2] { outputs > 0 ? buffer.getWritePointer(0) : nullptr,
                    outputs > 1 ? buffer.getWritePointer(1) : nullptr };
    const float* in0 = numInputs > 0 ? buffer.getReadPointer(0) : nullptr;
    const float* in1 = numInputs > 1 ? buffer.getReadPointer(1) : in0;
    for (int i = 0; i < n; ++i)
    {
        // Both inputs are read before either output is written: they share the buffer.
        const float x[2] { in0 != nullptr ? in0[i] : 0.0f, in1 != nullptr ? in1[i] : 0.0f };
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

} // namespace virn
