#pragma once

#include "dsp/reverb/FdnTuning.h"
#include "dsp/reverb/ReverbRing.h"

#include <array>

namespace virn::dsp
{

// Stereo feedback delay network: four allpass diffusers into eight modulated lines, each line's
// read split into three bands with their own decay gains and mixed back through a Householder
// reflection. Mono in, stereo out.
// prepare: the preparing thread; design, reset and process: audio thread (or the owner's
// prepare), none of them allocates.
class FdnDelays
{
public:
    static constexpr int lineCount = 8;
    static constexpr float lineRatio[lineCount] = { 0.587f, 0.661f, 0.733f, 0.811f, 0.887f, 0.953f, 1.061f, 1.187f };
    static constexpr float allpassMs[2][4] = { { 4.71f, 3.63f, 12.73f, 9.29f }, { 4.13f, 3.37f, 11.89f, 8.71f } };

    struct Allpass
    {
        ReverbRing ring;
        int length = 100;
        float coefficient = 0.6f;
    };

    void prepare(double sampleRate);
    // Derives lengths, band gains, diffusers, crossovers and modulation from the record's first
    // nine fields and the diffuser row (0 or 1). Touches no ring or state.
    void design(double sampleRate, const FdnTuning& tuning, unsigned row) noexcept;
    void reset() noexcept;
    // Writes (does not add to) both outputs.
    void process(float x, float& outLeft, float& outRight) noexcept;

    float lineDelay(int line) const noexcept { return baseDelay[static_cast<size_t>(line)]; }
    float lineGainMid(int line) const noexcept { return gainMid[static_cast<size_t>(line)]; }
    const Allpass& allpass(int k) const noexcept { return allpasses[static_cast<size_t>(k)]; }
    int lineRingLength() const noexcept { return static_cast<int>(lines[0].ring.size()); }
    double modulationPhase() const noexcept { return modPhase; }

private:
    std::array<ReverbRing, lineCount> lines;
    std::array<Allpass, 4> allpasses;
    std::array<float, lineCount> baseDelay {}, gainLow {}, gainMid {}, gainHigh {}, lowState {}, midState {};
    float lowCoef = 0.0f, highCoef = 0.0f;
    float modDepth = 0.0f, modRate = 0.0f;
    double modPhase = 0.0;
};

} // namespace virn::dsp
