#pragma once

#include "dsp/filters/Biquad.h"

#include <cstdint>
#include <vector>

namespace virn::dsp
{

// The set-up record of the VIRIVU octave engine's analysis: the bank of quadrature bands, the smoothing coefficients,
// the fractional-delay table, the fixed filters and the tracker's start state for one rate.
// The octave voices that run on these belong to the octave pedal.
//
// Threads: prepare off the audio thread (it allocates); updateTrackingFilter wherever the
// engine runs.
class OctaveTrackerSetup
{
public:
    // One quadrature demodulator of the band bank.
    struct Band
    {
        double centre = 0.0;
        double phasorRe = 1.0, phasorIm = 0.0;
        double stepCos = 1.0, stepSin = 0.0;
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double i1 = 0.0, i2 = 0.0, q1 = 0.0, q2 = 0.0;
        double level[4] { 1.0, 1.0, 0.0, 0.0 };
        int32_t subOctave = -1;
    };

    static constexpr int sincPhases = 65;
    static constexpr int sincTaps = 24;
    static constexpr int ringSize = 1024;

    void prepare(double rate);
    void updateTrackingFilter() noexcept;

    double sampleRate = 48000.0;
    int decimation = 4;
    double analysisRate = 12000.0;
    std::vector<Band> bands;
    int bandCount = 0;
    float coef1ms = 0, coef2ms = 0, coef15ms = 0, coef20ms = 0, coef100ms = 0;
    float gainCoef1ms = 0, gainCoef30ms = 0;
    float firTaps[8] {};
    float sincTable[sincPhases][sincTaps] {};
    int period0 = 436;
    float trackedPitch = 110.0f, smoothedPitch = 110.0f, pitchWeight = 1.0f;
    float trackHz = 110.0f, detectedHz = 110.0f;
    float subComp = 1.0f, highComp = 1.0f;
    float granularAllowed = 0.0f;
    bool oc2Mode = false;

    Biquad inputHighPass, upHighPass, upLowPass, subVoiceLowPass;
    Biquad analysisLowPass[2], trackLowPass[2], subLowPass[2];
    std::vector<float> sampleRing;
    int ringWrite = 0, analysisCount = 0, decimationPhase = 0;
    int grainCurrent = -1;
    float square = 1.0f;
};

} // namespace virn::dsp
