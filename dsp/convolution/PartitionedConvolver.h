#pragma once

#include <complex>
#include <memory>
#include <vector>

#include "dsp/convolution/ConvolverKernels.h"
#include "model/real_fft.h"

namespace virn
{

// Zero-latency convolution of one channel with a fixed impulse response: the first P taps as a
// direct-form filter, the rest in uniform partitions of P taps convolved in the frequency domain
// once every P samples (overlap-save), with P chosen from the IR's length so that the two parts
// cost about the same. Its output is the direct convolution's from the first sample, for any
// block size.
//
// Threads: build() off the audio thread (it allocates everything); process() and reset() on the
// audio thread, allocation-free.
class PartitionedConvolver
{
public:
    PartitionedConvolver() = default;

    // Off the audio thread. An empty IR plays silence. `kernels` chooses the loops (tests compare
    // the forms); by default the processor's fastest.
    void build(const float* ir, int length, const convolver::Kernels& kernels = convolver::chosenKernels());

    // Audio thread. In place allowed.
    void process(const float* input, float* output, int n) noexcept;

    // Audio thread: forgets the input heard so far.
    void reset() noexcept;

    int irLength() const noexcept { return length; }
    int partitionSize() const noexcept { return partition; }

private:
    void completeFrame() noexcept;

    const convolver::Kernels* loops = &convolver::portableKernels();
    int length = 0;
    int partition = 0;      // P
    int partitionCount = 0; // frequency-domain partitions after the head
    int bins = 0;           // P + 1
    std::unique_ptr<nam::RealFft> fft;
    std::vector<float> headReversed;           // P taps, last tap first
    std::vector<float> line;                   // 2P: the previous frame, then the one filling
    std::vector<float> responseRe, responseIm; // [partition][bin]
    std::vector<float> spectraRe, spectraIm;   // ring of input spectra, [slot][bin]
    int newestSlot = 0;
    int fill = 0;
    std::vector<float> tailOut;             // P: the partitions' sum for the frame being played
    std::vector<float> accRe, accIm;        // P + 1
    std::vector<std::complex<float>> bins0; // P + 1
    std::vector<float> timeScratch;         // 2P
    std::vector<float> headOut;             // P: the head's outputs for a run of samples
};

} // namespace virn
