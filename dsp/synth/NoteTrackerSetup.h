#pragma once

#include "dsp/synth/StateVariableFilter.h"

#include <vector>

namespace virn::dsp
{

// What the guitar note tracker derives from the host rate: its decimation, the analysis filters
// and follower coefficients, the FFT tables and window, the quick detector's lag range and the
// candidate notes. prepare allocates (message thread); clearRunning only zeroes (audio thread).
struct NoteTrackerSetup
{
    static constexpr int fftSize = 4096;
    static constexpr int fftOrder = 12;
    static constexpr int analysisLength = 2048;
    static constexpr int candidateNotes = 51; // MIDI 38..88
    static constexpr float gateOpenDb = 12.0f;
    static constexpr float gateHoldDb = 6.0f;

    int decimation = 4;
    double decimatedRate = 12000.0;
    StateVariableFilter antiAlias[2];
    StateVariableFilter rumbleCut; // its high-pass output is used
    StateVariableFilter pickCut;   // likewise
    float noiseFloorFall = 0.0f;
    float noiseFloorRise = 1.0f;
    float gateOpenFactor = 1.0f;
    float gateHoldFactor = 1.0f;
    float fastAttack = 0.0f, fastRelease = 0.0f;
    float peakDecay = 1.0f;
    float hfAttack = 0.0f, hfRelease = 0.0f;
    float hfAverage = 0.0f;
    std::vector<float> cosTable, negSinTable;
    std::vector<int> bitReverse;
    std::vector<float> ring, analysisWindow;
    std::vector<float> re, im, magnitude, peaks, peakCopy;
    std::vector<float> quickWork, quickLags;
    int minLag = 8;
    int maxLag = 231;
    double binHz = 2.9296875;
    int lastBin = 921;
    float noteHz[candidateNotes] {};

    void prepare(double rate);
    void clearRunning() noexcept;
};

} // namespace virn::dsp
