#pragma once

#include <complex>
#include <memory>
#include <vector>

namespace virn
{

// Magnitude spectrum of a real block, radix 2, with every buffer allocated by setOrder:
// the transform itself never allocates, whatever its size (the framework's fallback FFT
// takes heap scratch above 2^14 points). The twiddle and bit-reversal tables of each size
// are built once and shared by every instance.
class MagnitudeFft
{
public:
    struct Tables
    {
        std::vector<std::complex<float>> twiddles;
        std::vector<int> bitReverse;
    };

    // Off the audio thread.
    void setOrder(int order);
    int size() const noexcept { return n; }

    // Audio thread. Reads n real samples, writes the magnitudes of bins 0..n/2 to out.
    void magnitudes(const float* in, float* out) noexcept;

    // Audio thread, the same transform in steps, so that a large one can be spread over
    // several audio blocks: start names the n samples (which must stay as they are until the
    // transform is done), each advance does at most `budget` steps (a sample put in its place
    // or a butterfly) and says whether it is done, then readMagnitudes gives what magnitudes
    // would have for bins from..to. The steps add up to the same sums in the same order.
    void start(const float* in) noexcept;
    bool advance(long long budget) noexcept;
    void readMagnitudes(float* out, int from, int to) const noexcept;
    long long steps() const noexcept { return n + static_cast<long long>(n / 2) * order; }

private:
    int n = 0, order = 0;
    // Where the transform in steps stands.
    const float* source = nullptr;
    int copied = 0, passLength = 2, group = 0, position = 0;
    std::vector<std::complex<float>> buffer;
    std::shared_ptr<const Tables> tables;
};

} // namespace virn
