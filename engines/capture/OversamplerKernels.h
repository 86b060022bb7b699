#pragma once

namespace virn::oversampler
{
// One block of the stage's filters: out[i] = scale * sum over the pairs p, then the taps k in
// ascending order, of taps[p][k] * x[p][i - k], for i in [0, n). Every path adds in that order
// and keeps products and sums apart, so all of them round exactly as the plain loop does.
struct FirBlock
{
    const float* const* taps; // per pair: tapCount taps
    const float* const* x;    // per pair: the sample of output 0, with tapCount - 1 older ones before it
    int pairs;
    int tapCount;
    int n;
    float scale;
    float* out;
};

// The widest path this CPU has.
void run(const FirBlock& job) noexcept;

void runPortable(const FirBlock& job) noexcept;
void runAvx2(const FirBlock& job) noexcept;
void runAvx512(const FirBlock& job) noexcept;
} // namespace virn::oversampler
