#pragma once

#include <array>

namespace virn
{

// SINGULARITY: a fuzz with six circuits (GE FACE, SI FACE, MUFF, BENDER, OCTAVE, STARVED) on
// one machine: two or three transistor-like stages, each with a bias point, an asymmetric soft
// clipper, a sag envelope that pulls the bias with the signal and its own coupling filters,
// then a mid band, two low-passes and a tone control. The circuits differ only in constants.
// It runs at four times the rate; the clippers use antiderivative anti-aliasing, and a noise
// gate may sit in front.
//
// Plain data owned by the pedal board. prepare on the message thread; reset (which only writes
// fields) and process on the audio thread.
struct SingularityFuzz
{
    struct Knobs
    {
        int circuit = 0;
        float fuzz = 0.5f, tone = 0.5f, level = 0.5f, bias = 0.38f, temp = 0.0f, gate = 0.0f;
    };

    static constexpr int taps = 128;
    static constexpr int branchTaps = taps / 4;

    // The resampling low-pass shared by the interpolator and the decimator (unity DC gain, each
    // of its four polyphase branches summing to 0.25, front-loaded). Built on first use, which
    // prepare makes happen off the audio thread.
    static const std::array<float, taps>& resamplingFilter();

    void prepare(double sampleRate) noexcept;
    void reset() noexcept;
    void process(float* samples, int numSamples, const Knobs& knobs) noexcept;

    struct OnePole
    {
        float g = 0.0f, s = 0.0f;
        void set(float hz, float rate4) noexcept;
        float low(float x) noexcept
        {
            const float v = (x - s) * g;
            const float lo = v + s;
            s = lo + v;
            return lo;
        }
        float high(float x) noexcept { return x - low(x); }
    };

    struct Stage
    {
        int type = 1;
        float drive = 1.0f, bias = 0.0f, asym = 1.0f, sag = 0.0f, attack = 0.0f, release = 0.0f;
        float env = 0.0f, biasOffset = 0.0f;
        double prevIn = 0.0, prevAntiderivative = 0.0;
        OnePole highPass, lowPass;
        float run(float u) noexcept;
    };

    // The stage curve for an asymmetry a, and its antiderivative.
    static float curve(int type, float asym, float x) noexcept;
    static double antiderivative(int type, float asym, double x) noexcept;

    double rate = 48000.0;
    float rate4 = 192000.0f;
    Stage stage[3];
    int stageCount = 2;
    int lastCircuit = -1;
    bool restartAtBias = true;
    bool octave = false, muff = false;
    float muffTone = 0.5f, tiltGain = 1.0f, levelOffsetDb = 0.0f, level = 0.0f;
    float gateEnv = 0.0f, gateGain = 1.0f;
    OnePole inHighPass, inLowPass, postLow1, postLow2, tiltLow, muffHighPass, octaveHighPass;
    struct StateVariable
    {
        float k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, s1 = 0.0f, s2 = 0.0f, amount = 0.0f;
        float band(float x) noexcept;
    } mid;

    // Histories, stored twice over so that every dot product reads one contiguous run.
    std::array<float, 2 * branchTaps> inputRing {};
    int inputPos = 0;
    std::array<float, 2 * taps> outputRing {};
    int outputPos = 0;

private:
    void setCircuit(const Knobs& k) noexcept;
    float oversampled(float u) noexcept;
};

} // namespace virn
