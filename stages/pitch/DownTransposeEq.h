#pragma once

#include "dsp/filters/Biquad.h"

#include <vector>

namespace virn
{

// The dynamic EQ of downward transposition: after an attack whose energy sits mostly below
// 120 Hz, the content above 130 Hz (and less so above 2 kHz) is cut as the note decays, in
// proportion to its decay and to how far down the transpose goes. The analysis runs on the
// untransposed input; its gains wait in two look-ahead tables and are applied to the cabinet
// output exactly the transposer's latency later, so that gains and audio line up.
//
// Threads: prepare off the audio thread; analyse and apply on chain A's audio thread, in
// that order within one sub-block.
class DownTransposeEq
{
public:
    // `lookAhead` is the transpose shifter's latency; `maxBlock` the longest sub-block.
    void prepare(double sampleRate, int maxBlock, int lookAhead);

    // audio thread: the amount follows `semitones` (0 in the KEYS pedal pass, where it only decays)
    void analyse(const float* x, int n, float semitones, bool keysPass) noexcept;

    // audio thread: the gains of the last analysed n samples, in place; right may be null
    void apply(float* left, float* right, int n) noexcept;

    bool isActive() const noexcept { return active; }
    double amount() const noexcept { return smoothedAmount; }
    // Gains in dB of the two sections at the last analysed sample.
    double bandGainDb(int section) const noexcept { return section == 0 ? s1 : s2; }
    int lookAhead() const noexcept { return look; }

private:
    void toRest() noexcept;

    double c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, ce = 0, ka = 0;
    double powerA = 0, powerB = 0, powerD = 0, peak = 1e-9;
    bool armed = true;
    dsp::Biquad lowBand[2];
    double lowPower = 0, fullPower = 0;
    double smoothedAmount = 0, amountTarget = 0;
    double s1 = 0, s2 = 0;
    int look = 0;
    int mask = 0;
    std::vector<float> g1, g2;
    int writeIndex = 0;
    bool active = false;
    dsp::Biquad high130[2], high2000[2];
};

} // namespace virn
