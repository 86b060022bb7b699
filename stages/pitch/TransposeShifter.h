#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/filters/OctaveBandFilterBank.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace virn
{

// Constants of the transpose shifter; times in milliseconds are converted at the current rate.
struct TransposeSettings
{
    double latencyMs = 6.0;
    double leadMs = 1.5; // an up-shift read point keeps at least this (and 34 samples) behind the write point
    double maxLagMs = 36.0;
    double searchSpanMs = 1.5;
    double spliceGapMs = 2.0;
    double corrThreshold = 0.95;
    double candidateThreshold = 0.93;
    double upRoomMs = 14.0;
    double xfadeFactor = 0.35;
    double minXfadeMs = 1.0;
    double maxXfadeMs = 14.0;
    double pad1Ms = 10.0; // the splice search compares this much before the two positions
    double pad2Ms = 8.0;  // and up to this much after them
    double onsetRatio = 10.0;
    double onsetFloorDb = -70.0;
    double onsetHoldMs = 45.0;
    double onsetPrerollMs = 1.0;
    double onsetXfadeMs = 1.2;
    double glideMs = 40.0;
    bool onsetsOn = true;
    bool normaliseOn = true;
    bool formantOn = true;

    // the formant path of downward shifts
    double lpcWindowMs = 21.3;
    double lpcHopMs = 2.667;
    double lagWindowHz = 180.0;
    double noiseFloor = 0.0003;
    double preEmph = 0.7;
    double splitHz = 200.0;
    double matchHz = 340.0;
    double matchTimeMs = 150.0;
    double matchMaxDb = 12.0;
    double matchMinDb = -24.0;
    double downComp = 0.5;
    double fillAmount = 1.0;
};

// The global transpose: shifts chain A's mono guitar by -12 .. +12 semitones in the time
// domain, at a fixed latency of 6 ms. Up to four grain voices read a history ring at the
// pitch ratio through a band-limited polyphase interpolator; a new grain is spliced in at a
// correlation maximum when the read point drifts too far, and pick attacks re-align the read
// point so that they are neither smeared nor doubled. Downward shifts go through a formant
// path that shifts a whitened copy and puts the input's spectral envelope back.
//
// Threads: prepare on the message thread (or the host's prepare thread); process on the audio
// thread, allocation-free; the analysis routines are public for their tests.
class TransposeShifter
{
public:
    static constexpr int numVoices = 4;
    static constexpr int numFilters = 13;
    static constexpr int numPhases = 129;
    static constexpr int numTaps = 64;
    static constexpr int lpcOrder = 16;

    TransposeSettings settings;

    void prepare(double sampleRate);

    // audio thread: in place on n mono samples; `semitones` is the transpose parameter
    void process(float* x, int n, float semitones) noexcept;

    // Samples between write point and normal read point.
    int latency() const noexcept { return latencySamples; }
    bool isActive() const noexcept { return active; }
    double currentSemitones() const noexcept { return current; }
    // The whole semitones the last block shifted toward (the parameter rounded and clamped).
    double targetSemitones() const noexcept { return target; }
    float formantWeight() const noexcept { return weight; }
    int splices() const noexcept { return spliceCount; }

    // The analysis routines of the shifter's rings (public for their tests).
    void analyseLpc(uint64_t position, float* out) noexcept;
    void lpcAt(double position, float* out) const noexcept;
    double findSplice(double grainPos, int direction, double lo, double hi, double preferred, double& score,
                      bool coarseOnly) noexcept;
    static double correlate(const float* window, const float* ref, const float* cand, float refEnergy, int n) noexcept;

    // Test access: write one sample into the rings as the running shifter does, without output.
    void feedHistory(float x) noexcept;
    uint64_t counter() const noexcept { return sampleCounter; }
    const float* interpolatorRow(int filter, int phase) const noexcept
    {
        return interpolator.data() + (std::size_t(filter) * numPhases + std::size_t(phase)) * numTaps;
    }
    int ringSize() const noexcept { return ringMask + 1; }
    int lpcWindowLength() const noexcept { return lpcWindow; }
    int lpcHopLength() const noexcept { return lpcHop; }
    int lpcFrameCount() const noexcept { return numLpcFrames; }
    const double* lagWindowTable() const noexcept { return lagWindow; }

    bool spliceFound = false;
    float refEnergy = 0.0f;

private:
    struct Voice
    {
        double position = 0.0;
        float fade = 0.0f;
        float fadeTarget = 0.0f;
        float fadeStep = 0.0f;
        float score = 0.0f;
        int filter = 0;
        bool active = false;
        uint64_t serial = 0;
    };

    void activate() noexcept;
    void processSample(float& x, double r) noexcept;
    void detectOnset(float x, double r, double c) noexcept;
    void scheduleSplices(double r, double c) noexcept;
    void startGrain(double position, float score, int filter, double length) noexcept;
    float readRing(const std::vector<float>& ring, double q, int filter) const noexcept;
    int upFilter() const noexcept;

    // the formant path
    void prepareFormant();
    void warmStartFormant() noexcept;
    void formantAnalyse(float x, uint64_t c) noexcept;
    float formantShift(float x, float s, float sr, double r, uint64_t c) noexcept;
    bool formantRunning(double r) const noexcept { return settings.formantOn && (weight > 0.0f || r < 1.0); }

    double rate = 48000.0;
    int latencySamples = 288;
    int ringMask = 0;
    int decimatedMask = 0;
    std::vector<float> history, decimated, preEmphRing, residual;
    std::vector<float> interpolator; // [filter][phase][tap], each row summing to one
    std::vector<float> corrWindow;   // 1024 values of sin^2
    std::vector<float> scratchRef, scratchCand, scratchWindow, scratchStretch;
    std::vector<double> scratchSums;

    uint64_t sampleCounter = 0;
    double target = 0.0, current = 0.0;
    bool active = false;
    float mixRamp = 0.0f;
    int currentVoice = -1;
    Voice voices[numVoices];
    uint64_t serialCounter = 0;
    int spliceCount = 0;
    float z1 = 0.0f, z2 = 0.0f;

    // onset detector
    dsp::Biquad onsetFilter;
    double fastEnergy = 0.0, slowEnergy = 0.0;
    double fastCoef = 0.0, slowCoef = 0.0;
    std::vector<double> slowDelay;
    int slowDelayIndex = 0;
    int holdOff = 0;
    bool onsetPending = false;
    double onsetPosition = 0.0, onsetTime = 0.0;
    double lastOnset = -1.0e12;
    double lastSplice = -1.0e12;

    // formant path
    int lpcWindow = 1022, lpcHop = 128, numLpcFrames = 0;
    std::vector<float> lpcWindowTable;
    std::vector<float> lpcFrames; // numLpcFrames x 16
    std::vector<float> lpcScratch;
    double lagWindow[lpcOrder + 1] {};
    float pre1 = 0.0f, pre2 = 0.0f, de1 = 0.0f, de2 = 0.0f;
    float analysisState[lpcOrder] {};
    float synthesisState[lpcOrder] {};
    float weight = 0.0f, weightStep = 0.0f;
    dsp::Biquad topFill[2];
    double topFillRatio = -1.0;
    dsp::Biquad matchPlain[2], matchCorrected[2];
    double powerPlain = 0.0, powerCorrected = 0.0, matchGain = 1.0, matchCoef = 0.0;
    dsp::Biquad splitLow[2], splitHigh[2];
    double trim = 1.0, trimRatio = -1.0;
    OctaveBandFilterBank balance;
};

} // namespace virn
