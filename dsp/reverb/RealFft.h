#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace virn::dsp
{

// Odd-frequency (half-bin) real DFT and its inverse for frames of n = 2 x N1 x N2 samples, N1 a
// power of two and N2 odd:
//   forward  X[k] = sum_p x[p] e^(-2 pi i (k + 1/2) p / n), k < n/2, unscaled;
//   inverse  n/2 bins back to n samples, times n.
// The n reals are taken as n/2 complex points; the complex transform splits into Stockham
// radix-4 kernels over N1 and radix-3, radix-5 or direct butterflies over N2.
// setSize: the preparing thread (allocates); forward and inverse: audio thread, no allocation,
// not for two threads at once (they share the work arrays).
class RealFft
{
public:
    using Complex = std::complex<float>;

    void setSize(std::size_t n);
    void forward(const float* frame, Complex* out) noexcept;
    void inverse(const Complex* in, float* frame) noexcept;

    std::size_t size() const noexcept { return frameSize; }
    std::size_t powerOfTwoFactor() const noexcept { return powerFactor; }
    std::size_t oddFactorOfBins() const noexcept { return oddFactor; }

    struct PlanStep
    {
        std::int32_t kind;
        std::size_t offset;
    };
    const std::vector<PlanStep>& plan() const noexcept { return steps; }

    // Batched power-of-two kernels: point k of transform t at index k x batch + t, real and
    // imaginary parts in separate arrays of m x batch floats.
    void complexForward(std::size_t m, std::size_t batch, const float* inRe, const float* inIm, float* outRe,
                        float* outIm, float* scratchRe, float* scratchIm) const noexcept;
    void complexInverse(std::size_t m, std::size_t batch, const float* inRe, const float* inIm, float* outRe,
                        float* outIm, float* scratchRe, float* scratchIm) const noexcept;

private:
    template <bool Inverse>
    void kernel(std::size_t m, std::size_t batch, const float* inRe, const float* inIm, float* outRe, float* outIm,
                float* scratchRe, float* scratchIm) const noexcept;
    template <bool Inverse>
    void radix4Pass(std::size_t m, std::size_t batch, const float* inRe, const float* inIm, float* outRe,
                    float* outIm) const noexcept;
    template <bool Inverse> void runSteps(std::vector<float>& from, std::vector<float>& to) noexcept;
    template <bool Inverse>
    void rowTransform(const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept;
    template <bool Inverse> void columns(std::vector<float>& work, std::int32_t kind) noexcept;

    std::size_t frameSize = 0;
    std::size_t bins = 0;
    std::vector<Complex> twiddles;
    std::vector<float> kernelScratch; // split: re then im
    std::size_t powerFactor = 1;
    std::size_t oddFactor = 0;
    std::vector<float> rows; // split
    std::vector<Complex> rowTwiddles;
    std::vector<float> rowTwiddlesRe, rowTwiddlesIm;
    std::vector<Complex> oddTwiddles;
    std::vector<float> oddScratch; // split
    std::vector<PlanStep> steps;
    std::vector<float> freqWork, timeWork; // split
    std::vector<Complex> halfBinTwiddles;
    std::vector<Complex> preTwiddles;
};

} // namespace virn::dsp
