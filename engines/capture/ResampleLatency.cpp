/*
 * Works out how late a capture's conversion and oversampling path delivers its samples, by sending
 * a single one through the actual filters and finding where the output is largest. The public
 * functions reduce their arguments to a key and look it up in a process-wide cache, and
 * measurePath builds throwaway converters and stages only on a miss. No lock is held while
 * measuring, so two threads may measure the same key at once; both then store the result under
 * that key.
 */
#include "engines/capture/ResampleLatency.h"

#include "dsp/convolution/SincResampler.h"
#include "engines/capture/OversamplerStage.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace virn
{
namespace
{
struct LatencyCache
{
    juce::SpinLock lock;
    std::map<std::tuple<int, int, int>, int> values;
};

LatencyCache& latencyCache()
{
    static LatencyCache cache;
    return cache;
}

// An impulse through the path a capture's samples take, the model itself left out: the
// conversion to the model's rate and back (with the queue's leading silence) when the rates
// differ, and the oversampler's split and combine filters around the model instances when it
// runs oversampled.
int measurePath(double hostRate, double modelRate, int factor)
{
    // Eight blocks of 128 give an observation window of 1024 output samples; a peak arriving later
    // than that would not be found.
    constexpr int block = 128;
    const bool resampling = std::abs(hostRate - modelRate) > 1.0;
    SincResampler there, back;
    std::vector<float> input(block), middle(320), returned(576);
    if (resampling)
    {
        there.prepare(hostRate, modelRate, block);
        // The way back receives whatever the way there produced, so its block size is scaled by
        // the rate ratio with 16 spare: 44100 to 48000 gives ceil(139.3) + 16 = 156.
        back.prepare(modelRate, hostRate, static_cast<int>(std::ceil(block * modelRate / hostRate)) + 16);
    }
    OversamplerStage stage;
    std::vector<std::vector<float>> phases;
    if (factor != 0)
    {
        stage.init(factor, static_cast<int>(middle.size()));
        phases.assign(static_cast<size_t>(stage.phases), std::vector<float>(middle.size()));
    }

    // These leading zeros push the impulse back by four, so the returned index already includes
    // them.
    std::vector<float> stream(resampling ? 4 : 0, 0.0f);
    float peak = 0.0f;
    int result = 0;
    for (int k = 0; k < 8; ++k)
    {
        std::fill(input.begin(), input.end(), 0.0f);
        if (k == 0)
            input[0] = 1.0f;
        int m = block;
        if (resampling)
            m = there.process(input.data(), block, middle.data(), static_cast<int>(middle.size()));
        else
            std::copy(input.begin(), input.end(), middle.begin());
        if (factor != 0)
        {
            // The instances stand in as identities: each phase passes through unchanged.
            stage.split(middle.data(), m, phases.data());
            stage.combine(phases.data(), m, middle.data());
        }
        if (resampling)
        {
            const int r = back.process(middle.data(), m, returned.data(), static_cast<int>(returned.size()));
            stream.insert(stream.end(), returned.begin(), returned.begin() + r);
        }
        else
            stream.insert(stream.end(), middle.begin(), middle.begin() + m);
        // The impulse went in at index 0, so the output index of the peak is the delay itself.
        // Samples the converters have not delivered yet count as zero, and the strict comparison
        // keeps the earliest of equal peaks.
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

int measureCaptureLatency(double hostRate, double modelRate, int oversamplingFactor)
{
    const int factor = oversamplingFactor == 4 ? 4 : (oversamplingFactor != 0 ? 2 : 0);
    // The same 1 Hz tolerance as in measurePath: with no conversion and no oversampling there is
    // nothing to measure.
    if (std::abs(hostRate - modelRate) <= 1.0 && factor == 0)
        return 0;
    const std::tuple<int, int, int> key { static_cast<int>(hostRate), static_cast<int>(modelRate), factor };
    auto& cache = latencyCache();
    {
        const juce::SpinLock::ScopedLockType hold(cache.lock);
        if (const auto it = cache.values.find(key); it != cache.values.end())
            return it->second;
    }
    const int measured = measurePath(hostRate, modelRate, factor);
    const juce::SpinLock::ScopedLockType hold(cache.lock);
    cache.values[key] = measured;
    return measured;
}

int measureResampleLatency(double rateA, double rateB) { return measureCaptureLatency(rateA, rateB, 0); }

} // namespace virn
