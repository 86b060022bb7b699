#pragma once

#include <vector>

namespace virn::ui
{

// The tuner's pitch detector: a decimated cumulative-mean-normalised difference finds the
// period roughly; a full-rate difference search on the input low-passed at that note and a
// parabola refine it. Every buffer is sized at construction, so a tick allocates nothing.
// Message thread.
class PitchDetector
{
public:
    static constexpr int analysisLength = 8192;
    static constexpr int decimation = 4;
    static constexpr float dipThreshold = 0.12f;
    static constexpr double energyFloor = 1.0e-9;
    static constexpr double lowestHz = 28.0, highestHz = 1400.0;

    PitchDetector();

    // The fundamental of the newest analysisLength samples in Hz, or 0 for no pitch.
    double detect(const float* samples, double sampleRate);

private:
    struct Refinement
    {
        double period;   // in samples, between lags
        double mismatch; // the difference at the best lag over the energy compared: 0 when periodic
    };

    double differenceAt(const float* x, int lag, int length) const;
    const float* lowPassedForRefine(const float* x, int period);
    // Where a comparison free of a pluck's onset inside the window starts (0: none is needed).
    static int comparisonStart(const float* x, int period);
    // The full-rate search and parabola around the rough period, over `length` samples of y.
    Refinement refine(const float* y, int available, int length, int centre) const;

    std::vector<float> decimated;    // analysisLength / decimation
    std::vector<float> normalised;   // the largest lag range + 2
    std::vector<float> refineBuffer; // analysisLength
};

} // namespace virn::ui
