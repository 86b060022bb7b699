#pragma once

#include "dsp/filters/Biquad.h"

namespace virn
{

// Tone matching of the transposer: a pitch-shifted guitar keeps the dry signal's balance over
// eight octave bands, and never comes out much louder than the dry peak.
// prepare/reset run while the chain is not processing; processSample runs on the audio thread
// and allocates nothing (every buffer is a fixed-size member).
class OctaveBandFilterBank
{
public:
    static constexpr int numBands = 8;
    static constexpr int ringSize = 2048;
    static constexpr int ringMask = ringSize - 1;

    void prepare(double newSampleRate);
    void reset();

    // audio thread: dry is the transposer's input, shifted its output; returns the corrected,
    // limited shifted sample
    float processSample(float dry, float shifted) noexcept;

    dsp::Biquad dryBands[numBands];
    dsp::Biquad shiftedBands[numBands];
    dsp::Biquad correction[numBands];
    double drySlow[numBands] {};
    double shiftedSlow[numBands] {};
    double dryFast[numBands] {};
    double shiftedFast[numBands] {};
    double gainDbSmooth2[numBands] {};
    double gainDbSmooth1[numBands] {};
    double centreHz[numBands] {};
    double followerCoef[numBands] {};
    double sampleRate = 48000.0;
    double updateCoef = 0.0;
    float dryRing[ringSize] {};
    int ringWrite = 0;
    int ringDelay = 0;
    int updateCounter = 0;
    double dryPeak = 0.0;
    double peakRelease = 0.0;
    double limiterGain = 1.0;
    double limiterRecovery = 0.0;
    bool engaged = false;

    // True when the band's centre lies below half the rate; a band that does not exist passes
    // nothing to the analysis and keeps a unity correction.
    bool bandExists(int band) const noexcept;

private:
    static dsp::Biquad silentBand() noexcept { return { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 }; }
    void updateCorrection() noexcept;
};

} // namespace virn
