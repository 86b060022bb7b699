#include "engines/capture/ResampleLatency.h"

#include "dsp/convolution/SincResampler.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace virn
{
namespace
{
struct LatencyCache
{
    juce::SpinLock lock;
    std::map<std::pair<int, int>, int> values;
};

LatencyCache& latencyCache()
{
    static LatencyCache cache;
    return cache;
}

int measureRoundTrip(double rateA, double rateB)
{
    constexpr int block = 128;
    SincResampler there, back;
    there.prepare(rateA, rateB, block);
    back.prepare(rateB, rateA, static_cast<int>(std::ceil(block * rateB / rateA)) + 16);

    std::vector<float> input(block), middle(320), returned(576);
    std::vector<float> stream(4, 0.0f);
    float peak = 0.0f;
    int result = 0;
    for (int k = 0; k < 8; ++k)
    {
        std::fill(input.begin(), input.end(), 0.0f);
        if (k == 0)
            input[0] = 1.0f;
        const int m = there.process(input.data(), block, middle.data(), static_cast<int>(middle.size()));
        const int r = back.process(middle.data(), m, returned.data(), static_cast<int>(returned.size()));
        stream.insert(stream.end(), returned.begin(), returned.begin() + r);
        for (int i = k * block; i < (k + 1) * block; ++i)
        {
            const float v = i < static_cast<int>(stream.size()) ? std::abs(stream[static_cast<size_t>(i)]) : 0.0f;
            if (v > peak)
            {
                peak = v;
                result = i;
            }
        }
    }
    return result;
}
} // namespace

int measureResampleLatency(double rateA, double rateB)
{
    if (std::abs(rateA - rateB) <= 1.0)
        return 0;
    const std::pair<int, int> key { static_cast<int>(rateA), static_cast<int>(rateB) };
    auto& cache = latencyCache();
    {
        const juce::SpinLock::ScopedLockType hold(cache.lock);
        if (const auto it = cache.values.find(key); it != cache.values.end())
            return it->second;
    }
    const int measured = measureRoundTrip(rateA, rateB);
    const juce::SpinLock::ScopedLockType hold(cache.lock);
    cache.values[key] = measured;
    return measured;
}

} // namespace virn
