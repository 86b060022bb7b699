#pragma once

#include <vector>

namespace virn
{

// Mono windowed-sinc rate converter: 64 taps, kernel tabulated at 512 points per input sample.
// prepare allocates and belongs off the audio thread; process works in the prepared buffers.
struct SincResampler
{
    static constexpr int kHalfTaps = 32;
    static constexpr int kTaps = 64;
    static constexpr int kStepsPerSample = 512;
    static constexpr int kTableSize = kTaps * kStepsPerSample + 2; // 32,770
    static constexpr int kHistorySlack = 136;

    std::vector<float> table;   // kernel at x = k / 512 - 32
    std::vector<float> history; // input samples waiting to be used
    int fill = 0;               // valid samples at the front of history
    double position = 0.0;      // read position of the next output, in history samples
    double ratio = 1.0;         // input rate / output rate

    // Any thread but the audio thread: builds the kernel and clears all history.
    void prepare(double inRate, double outRate, int maxBlock);

    // Audio thread. Appends what fits of the input, writes at most maxOut samples and
    // returns their count. Input beyond the free history is dropped.
    int process(const float* in, int numIn, float* out, int maxOut) noexcept;

    // Modified Bessel function of the first kind, order 0, from its first 30 series terms.
    static double besselI0(double z) noexcept;
};

} // namespace virn
