#pragma once

#include "dsp/delay/PowerOfTwoLine.h"
#include "dsp/filters/Biquad.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace virn::dsp
{

// MAGNETAR: NORMAL (a shaped sweep with a resonance swell near its top and a presence peak),
// FILTER MATRIX (sweep stopped, MANUAL places the comb) and THROUGH-ZERO (the swept tap passes a
// dry reference delayed by 6 ms). Saturating, damped regeneration of either polarity, a loudness
// normaliser, mode changes through a level-matched dry dip (40 ms out, 80 ms back) and a stereo
// width. Threads: prepare sizes the lines (prepareToPlay); reset and process on the audio thread.
struct Flanger
{
    enum Mode : int
    {
        normal = 0,
        filterMatrix = 1,
        throughZero = 2
    };
    enum Shape : int
    {
        triangle = 0,
        sine = 1,
        random = 2
    };

    struct Settings
    {
        float rateHz = 0.52f, depth = 0.6f, manual = 0.45f, regen = 0.5f;
        bool regenNegative = false;
        float mix = 0.5f, width = 0.5f;
        int mode = normal, shape = triangle;
    };

    PowerOfTwoLine line[2];
    double sampleRate = 48000.0;
    double phase = 0.0;
    float delay[2] {};
    float manual1 = -1.0f, manual2 = -1.0f;
    float depth = 0.0f, mix = 0.0f, width = 0.0f, regen = 0.0f;
    float randomValue[2] {}, randomSmoothed[2] {}, previousPhase[2] {};
    float lfo1[2] { 0.5f, 0.5f }, lfo2[2] { 0.5f, 0.5f };
    float feedbackGain[2] {}, feedbackLow[2] {};
    Biquad peak[2];
    float damp1[2] {}, damp2[2] {}, dcIn[2] {}, dcOut[2] {};
    float refDamp1[2] {}, refDamp2[2] {}, refDcIn[2] {}, refDcOut[2] {};
    float dampCoefficient[2] { 0.5f, 0.5f };
    Biquad sideHighPass;
    std::uint32_t randomState = 0x9E3779B9u; // a fixed start: the random sweep repeats run to run
    int mode = normal, requestedMode = normal;
    bool matrixToggled = false, justSwitched = false;
    float modeFade = 1.0f;
    float inPower[2] {}, outPower[2] {};
    float dryMatch[2] { 1.0f, 1.0f };
    // Where the sweep stands (0..1, the left channel's smoothed LFO) after the last block, for
    // the pedal's lamps; written by process, read from any thread.
    std::atomic<float> sweepDisplay { 0.0f };
    // Per-sample values of inputs that stand still most of the time, kept with the input they
    // were computed from (a NaN input never matches).
    struct Derived
    {
        float input = std::numeric_limits<float>::quiet_NaN();
        double rate = 0.0;
        float value = 0.0f;
        bool matches(float x, double r) const noexcept { return x == input && r == rate; }
    };
    Derived manualLimit, manualSpan, feedbackPole[2];

    // prepareToPlay: sizes both lines, then reset.
    void prepare(double rate);
    // Audio thread: lines and states cleared, designs made, smoothers at their rest values.
    void reset() noexcept;
    void process(float* const* channels, int numChannels, int n, const Settings& s) noexcept;

    // The free rate of the knob, or the synced rate at a tempo (beats per minute).
    static float rateFor(float knob, bool sync, double tempoBpm) noexcept;
};

} // namespace virn::dsp
