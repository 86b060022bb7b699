#pragma once

namespace virn
{

// The TEN EQ's settings as the EQ page holds them for drawing and editing: a plain record the
// page refreshes from the parameters, with the same defaults as the audio path's TEN EQ. The
// page never runs the stage itself; it asks for the sections' coefficients below, so the curve
// it draws is the one the audio path plays.
struct TenEqModel
{
    static constexpr int numBands = 10;
    static constexpr float fixedCentres[numBands] = { 80, 120, 250, 400, 800, 1600, 2500, 3600, 6000, 10000 };

    struct Band
    {
        float frequency = 1000.0f, gain = 0.0f, q = 1.0f;
        bool shelf = false, dynamic = false;
        float threshold = -24.0f;
    };

    TenEqModel()
    {
        for (int b = 0; b < numBands; ++b)
            bands[b].frequency = fixedCentres[b];
        bands[0].shelf = bands[numBands - 1].shelf = true;
    }

    bool parametric = false;
    Band bands[numBands];
    bool highPassOn = false, lowPassOn = false;
    float highPassFrequency = 80.0f, lowPassFrequency = 9000.0f;
    float outputGainDb = 0.0f;
    float sampleRate = 48000.0f;
};

// The kinds of second-order section the TEN EQ runs.
enum TenSectionKind : int
{
    tenPeak = 0,
    tenLowShelf = 1,
    tenHighShelf = 2,
    tenLowPass = 3,
    tenHighPass = 4
};

struct TenSectionCoefficients
{
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0; // a0 = 1
};

// The section the audio path's TEN EQ designs for these settings at that sample rate (the gain
// is ignored by the two pass filters). Pure; any thread.
TenSectionCoefficients designTenSection(float sampleRate, int kind, float frequencyHz, float gainDb, float q) noexcept;

} // namespace virn
