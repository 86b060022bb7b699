#pragma once

#include "dsp/amp/AdaaTanh4x.h"
#include "dsp/filters/Biquad.h"
#include "dsp/pitch/OctaveDownShifter.h"

namespace virn::dsp
{

// VIRIVU: a voice one octave below (the classic flip-flop divider, or the granular sub-octave
// for single notes) and one above (the full-wave rectifier) added to the dry signal. A
// monophonic detector on a decimated copy of the input steers the tracking filters and the grain
// spacing, and turns the granular engine free-running for chords. The sub may be driven, toned
// and growled (both clippers anti-aliased).
//
// Threads: prepare in prepareToPlay; process, detectPitch, updateTrackingFilter and the chunk
// driver on the audio thread. The mode inputs are plain fields the chain stage writes before
// every block on the same thread.
class OctaveEngine
{
public:
    void prepare(double newSampleRate) noexcept;
    // In place; 1 <= n <= 16 - chunkPhase (use runBlock to cut a block into chunks).
    void process(float* samples, int n, float sub, float up, float dry) noexcept;
    // A whole block, cut at the 16-sample chunk boundaries, with the pitch detection and the
    // tracking moves between chunks.
    void runBlock(float* samples, int n, float sub, float up, float dry) noexcept;
    void detectPitch() noexcept;
    void updateTrackingFilter() noexcept;

    // Band and decimation of the analysis at a rate.
    static int decimationFor(double rate) noexcept;

    Biquad inputHighPass, trackLowPass[2], subLowPass[2], upHighPass, upLowPass, analysisLowPass[2];
    double sampleRate = 48000.0;
    double analysisRate = 12000.0;
    float inputEnv = 0.0f, trackEnv = 0.0f, square = 1.0f, trackHz = 110.0f;
    float gateGain = 0.0f, subGain = 0.0f, upGain = 0.0f, dryGain = 1.0f;
    bool flipArmed = false, gateOn = false, wasAbove = false;
    int sinceFlip = 0, periodSamples = 400, decimation = 4, decimationCounter = 0, ringIndex = 0;
    int chunkCounter = 0;
    float analysisRing[1024] {};
    float cmndf[855] {};
    float lagCopy[1024] {};
    float grainPeriod = 0.0f;
    OctaveDownShifter shifter;
    Biquad subVoiceLowPass;
    float highComp = 1.0f, highCompSmoothed = 1.0f, subComp = 1.0f;

    // Sub drive, tone and growl.
    float driveAmount = 0.0f;
    AdaaTanh4x driveShaper;
    Biquad toneLowPass;
    float lastTone = -1.0f;
    float growlAmount = 0.0f;
    Biquad growlLowPass;
    float lastGrowlLow = -1.0f;
    AdaaTanh4x growlShaper;
    Biquad growlHighPass, growlBandLowPass;
    float lastGrowlBand = -1.0f;

    // Mode inputs (the chain stage, every block).
    bool classicMode = false, oc2Mode = false;
    float granularAllowed = 1.0f;
    float subDrive = 0.0f, subTone = 0.0f, subGrowl = 0.0f;

    bool pitchAmbiguous = false;
    int chunkPhase = 0;
    float detectedHz = 110.0f;

private:
    float colourSub(float y) noexcept;
    float subCompensation() const noexcept;
    float aAtt = 0, aRel = 0, bAtt = 0, bRel = 0, aGate = 0, aMix = 0;
};

} // namespace virn::dsp
