#pragma once

#include <vector>

namespace virn
{

// One polyphase interpolation and decimation stage around a capture's model instances:
// the input is split into `phases` streams at the base rate, one per model instance, and the
// instances' outputs are recombined through the same prototype low-pass.
struct OversamplerStage
{
    int phases = 2;
    int tapsPerPhase = 48;
    const float* coefficients = nullptr;          // prototype, phases * tapsPerPhase taps
    std::vector<float> history;                   // input: tapsPerPhase held + block
    std::vector<std::vector<float>> phaseHistory; // per phase: tapsPerPhase held + block

    // Any thread but the audio thread: factor 4 selects the 4x table, anything else 2x.
    void init(int factor, int block);

    // Audio thread. Zeroes every history without reallocating.
    void clear() noexcept;

    // Audio thread. in[0..n) -> phaseIn[j][0..n) for every phase j; n <= the init block.
    void split(const float* in, int n, std::vector<float>* phaseIn) noexcept;

    // Audio thread. phaseOut[j][0..n) -> out[0..n); n <= the init block.
    void combine(const std::vector<float>* phaseOut, int n, float* out) noexcept;

    int block() const noexcept { return static_cast<int>(history.size()) - tapsPerPhase; }

private:
    std::vector<float> phaseTaps; // phase j's taps, k ascending: h[k * phases + j]
};

} // namespace virn
