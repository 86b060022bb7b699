#pragma once

#include "engines/capture/MagnitudeFft.h"

#include <algorithm>
#include <vector>

namespace virn
{

// One adaptive notch of the whistle tracker.
struct WhistleNotch
{
    bool active = false;
    double frequencyHz = 0.0;
    double b0 = 1.0, b1 = 0.0, a1 = 0.0, a2 = 0.0; // b2 equals b0
    double s1 = 0.0, s2 = 0.0;
    double depth = 0.0, target = 0.0;
    int missCount = 0;
    bool matched = false;
    double gate = 1.0; // 1: notch fully applied; the note guard lowers it
    double removedEnergy = 0.0;
    double removedSmoothed = 0.0;
    double reference = 0.0; // learned per-sample energy of the whistle alone
    // what the notch removed before the player started, standing in while reference is 0
    double quietRemoved = 0.0;
    bool gateOpen = false;
    int learnCount = 0;

    void reset() noexcept { *this = WhistleNotch {}; }
    void tune(double frequency, double rate, double bandwidth) noexcept;
};

struct PeakCandidate
{
    double frequencyHz = 0.0;
    float levelDb = 0.0f;
};

// Finds steady narrow tones in a capture's output while the player is silent and removes each
// with a narrow notch; a played note crossing a notch opens its guard. Works only while the
// hiss limiter is engaged. Touched only under the owning slot's busy lock.
class WhistleTracker
{
public:
    static constexpr int kMaxNotches = 32;
    static constexpr int kHistorySize = 64;

    // Off the audio thread (slot preparation): sizes every buffer for the rate, reads the
    // switches and forgets everything learnt.
    void setUp(double sampleRate);

    bool isSetUp() const noexcept { return fftSize > 0; }
    double setUpRate() const noexcept { return rate; }

    // Audio thread, in place.
    void process(float* samples, int numSamples, bool limiterEngaged) noexcept;

    // Fed by the slot before each process call.
    void addInputBlock(double sumOfSquares, int numSamples) noexcept;

    // Read-only views for tests and diagnostics.
    int activeNotchCount() const noexcept;
    const WhistleNotch& notch(int i) const noexcept { return notches[i]; }
    int getFftSize() const noexcept { return fftSize; }
    int getHop() const noexcept { return hop; }
    int getFramesAnalysed() const noexcept { return framesAnalysed; }
    int getNotchLimit() const noexcept { return notchLimit; }
    double getCeiling() const noexcept { return ceiling; }

    static bool guardSwitch();   // VIRN_WT_GUARD, read once per program run
    static bool whistleSwitch(); // VIRN_WHISTLE, read once per program run

private:
    void hopStep(bool limiterEngaged) noexcept;
    void advanceAnalysis(int numSamples) noexcept;
    void finishAnalysis() noexcept;
    void countToResult(int numSamples) noexcept;
    int analysisSpread() const noexcept { return std::max(1, hop / 4); }
    void updateSpectrum(int fromBin, int toBin) noexcept;
    void concludeSpectrum() noexcept;
    void scanPeaks(int fromBin, int toBin) noexcept;
    void matchPeaks() noexcept;
    int analysisLoBin() const noexcept;
    int analysisHiBin() const noexcept;
    int searchFirstBin() const noexcept;
    int searchLastBin() const noexcept;

    double rate = 48000.0;
    double bandwidth = 4.0;
    double prominence = 10.0;
    double lowHz = 1400.0, highHz = 6000.0;
    double smoothing = 0.0;
    double gateOnRatio = 2.512, gateOffRatio = 1.585;
    bool guardOn = true;
    bool inputAboveCeiling = false;
    double inputMeanSquare = 0.0;
    int fftOrder = 0, fftSize = 0, hop = 0;
    int notchLimit = kMaxNotches;
    int writeIndex = 0;
    int hopCounter = 0;
    int framesAnalysed = 0;
    int searchCounter = 0;
    int hopCount = 0;
    double inputEnergy = 0.0;
    double hopEnergy[2] {};
    float fastFloor = 0.0f, slowFloor = 0.0f;
    bool floorsValid = false;
    float ceiling = -50.0f;
    double history[kHistorySize] {};
    int historyCount = 0;
    MagnitudeFft fft;
    // A quiet hop is analysed over the blocks that follow it, a share with each block, rather
    // than all in the block where the hop ends: a transform of 2^15 points takes
    // longer than a block of 32 samples lasts at 96 kHz.
    // The notches take the result at a fixed sample after the hop, whatever the blocks that did
    // the work: the same stream cut into other blocks gets the same notches at the same samples.
    enum class AnalysisStage
    {
        none,
        transform,
        spectrum,
        search,
        matching // searched; the result waits for its sample
    };
    AnalysisStage stage = AnalysisStage::none;
    int samplesToResult = 0; // samples until the running analysis reaches the notches
    int nextBin = 0;         // the next bin the spectrum's update or the search takes
    std::vector<float> ring, work, window, spectrum, magnitude;
    std::vector<PeakCandidate> candidates;
    WhistleNotch notches[kMaxNotches];
};

} // namespace virn
