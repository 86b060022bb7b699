#pragma once

#include "dsp/filters/Biquad.h"

#include <vector>

namespace virn
{

// The cab stage's prepared state: alignment delays, the 300 Hz position sections, gain vectors,
// and the loudness-weighted octave analysis with its 165 Hz Linkwitz-Riley split that the cab
// level tracking reads. Prepared off the audio thread; the chain stage runs it.
struct CabLevelAnalysis
{
    static constexpr int numBanks = 6;
    static constexpr int numBands = 8;

    dsp::Biquad bands[numBanks][numBands];
    double bandPower[numBanks][numBands] {};
    double bandWeight[numBands] {}; // squared loudness weighting at each band centre
    dsp::Biquad crossoverLow[4], crossoverHigh[4];
    dsp::Biquad positionSections[4]; // 0 dB peaking sections at 300 Hz
    std::vector<float> delays[3];
    int delayMask = 0;
    std::vector<float> gains[2];

    void prepare(double rate, int blockSize);

    // The octave centres shared by every analysis bank of the chain.
    static constexpr double centres[numBands] = { 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };
    // Band-pass of Q 1.414 (alpha = sin(w) / 2.828), the centre capped at 0.49 x rate.
    static dsp::Biquad octaveBand(double rate, double centre);
    // Squared BS.1770 weighting at f.
    static double loudnessWeight(double f);
};

} // namespace virn
