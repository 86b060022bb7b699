#pragma once

namespace virn::dsp
{

// Keeps a synth at the loudness of the guitar it follows: measures a reference (the guitar) and
// a processed stereo pair (the synth) with the K-weighting of ITU-R BS.1770 and keeps a smoothed
// gain, in dB, that would bring the pair to the reference's loudness, shifted by a fixed target
// offset and the patch's trim and kept within 15 dB of that offset.
//
// The gain to apply is 10^((targetOffsetDb - offsetDb + gainDb) / 20).
//
// Plain data; prepare on the message thread, process on the audio thread (no heap, one
// logarithm per block).
struct LevelMatcher
{
    // Single-precision section, transposed direct form II.
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, s1 = 0.0f, s2 = 0.0f;
        float process(float x) noexcept
        {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    explicit LevelMatcher(float targetOffset = -7.24f) : targetOffsetDb(targetOffset) {}

    // Designs the K-weighting at the rate and forgets every measurement.
    void prepare(double sampleRate) noexcept;

    // Measures one block: the reference's channels (1 or 2) and the processed pair, for the
    // patch whose trim applies. The audio is not changed. A silent side updates nothing.
    void process(const float* const* reference, int referenceChannels, const float* left, const float* right,
                 int numSamples, int patchIndex, double rate, float offset) noexcept;

    // The linear gain the caller applies to the processed pair.
    float gain() const noexcept;

    // The patch trim of the DAVODO patches, dB (index limited to 0..10).
    static float patchTrimDb(int patchIndex) noexcept;

    Section refShelf[2], procShelfL, procShelfR, refHighPass[2], procHighPassL, procHighPassR;
    float gainDb = 0.0f;
    float offsetDb = 0.0f;
    double refPower = 0.0, procPower = 0.0;
    bool initialised = false;
    float targetOffsetDb;
};

} // namespace virn::dsp
