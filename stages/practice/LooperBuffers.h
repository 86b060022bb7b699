#pragma once

#include <atomic>
#include <cmath>
#include <vector>

namespace virn
{

// The looper's four 60-second buffers. A re-prepare at the same rate (within 1 Hz) keeps a
// recorded loop; another rate makes new, empty buffers. Chain A only; sized off the audio thread.
struct LooperBuffers
{
    static constexpr int numBuffers = 4;

    std::vector<float> buffers[numBuffers];
    double rate = 0.0;
    std::atomic<int> position { 0 };
    std::atomic<int> state { 0 };

    // true when the buffers were made anew (and any loop lost)
    bool prepare(double newRate)
    {
        if (!buffers[0].empty() && std::abs(newRate - rate) <= 1.0)
            return false;
        const auto length = size_t(int(60.0 * newRate));
        for (auto& b : buffers)
            b.assign(length, 0.0f);
        rate = newRate;
        position.store(0);
        state.store(0);
        return true;
    }
};

} // namespace virn
