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

private:
    int n = 0;
    std::vector<std::complex<float>> buffer;
    std::shared_ptr<const Tables> tables;
};

} // namespace virn
