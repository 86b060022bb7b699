#pragma once

namespace virn::dsp
{

// Keeps the DAVODO synth at a predictable loudness against the guitar: both are K-weighted
// (the two BS.1770 stages), their mean-square powers averaged (plainly over the first 3 s heard,
// then smoothed with about 3 s), and a gain in dB that would bring the synth to the guitar's
// loudness, shifted by a fixed target offset, the caller's offset and the patch's loudness trim,
// follows with about 1.5 s, never further than 15 dB from the offsets. The audio is not changed; the stage reads
// levelDb().
//
// prepare on the message thread; process and levelDb on the audio thread (no allocation).
class LevelMatcher
{
public:
    // One K-weighting section in single precision, transposed direct form II.
    struct FloatBiquad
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

    explicit LevelMatcher(float targetOffset) noexcept : targetOffsetDb(targetOffset) {}

    // Designs the weighting at the rate and forgets every measurement.
    void prepare(double sampleRate) noexcept;

    // Measures one block: the reference (one or two channels) against the synth pair, with the
    // current patch's trim and the caller's offset (dB).
    void process(const float* const* reference, int referenceChannels, const float* left, const float* right,
                 int numSamples, int patchIndex, double rate, float offset) noexcept;

    // The level the stage applies to the synth: 10^((targetOffsetDb - offsetDb + gainDb) / 20).
    float level() const noexcept;

    FloatBiquad refShelf[2], procShelfL, procShelfR;
    FloatBiquad refHighPass[2], procHighPassL, procHighPassR;
    float gainDb = 0.0f;
    float offsetDb = 0.0f;
    double refPower = 0.0, procPower = 0.0;
    double measuredSamples = 0.0; // samples of the blocks that moved the powers since prepare
    bool initialised = false;
    const float targetOffsetDb;
};

} // namespace virn::dsp
