#pragma once

#include "dsp/filters/Biquad.h"

namespace virn
{

// PLASMA: a three-stage fuzz with STARVE, the circuit on a weak supply (higher bias points, a
// dead zone around zero that makes decays sputter, deeper sag). The clipping runs at four
// times the rate with antiderivative anti-aliasing. Two voicings with separate state: the
// legacy one for rigs stored before the current voicing, and the current one, which adds a
// slow bias wobble, bias points that follow the playing, a level-dependent treble cut, a
// resonant feedback that blooms in with the playing level, and sag on every stage.
//
// Plain data owned by the pedal board; prepare on the message thread (the board's resets call
// it on the audio thread: it only writes fields), process on the audio thread.
struct PlasmaFuzz
{
    struct Knobs
    {
        float fuzz = 0.65f, tone = 0.6f, level = 0.5f, starve = 0.0f;
        bool bass = false;
    };

    void prepare(double sampleRate) noexcept;
    void process(float* samples, int numSamples, const Knobs& knobs, bool legacy) noexcept;

    struct OnePole
    {
        double c = 0.0, y = 0.0;
        double low(double x) noexcept { return y = c * y + (1.0 - c) * x; }
        double high(double x) noexcept { return x - low(x); }
    };

    // A clipping stage's memory: its previous input, and the antiderivative there at the last
    // bias, reused while the bias stays (the usual case), so most calls evaluate it once.
    struct ClipMemory
    {
        double prev = 0.0;
        double bias = 0.0, tanhBias = 0.0, prevAntiderivative = 0.0;
        bool known = false;
    };

    // The last result of an expensive function of the knobs, kept while its argument stays.
    struct Memo
    {
        double key = -1.0, value = 0.0;
        template <typename F> double get(double k, F&& f) noexcept
        {
            if (k != key)
            {
                key = k;
                value = f(k);
            }
            return value;
        }
    };

    struct Engine
    {
        double rate = 48000.0, rate4 = 192000.0;
        float fuzz = -1.0f, tone = 0.0f, level = 0.0f, starve = 0.0f, bassFade = 0.0f;
        dsp::Biquad up[4], down[5], postLow[3], bassLow[2];
        OnePole low90, low2500, low6000, high120, low5000, high180, low4500, high60, toneLow, dc12;
        double gapPrev = 0.0;
        ClipMemory clips[3];
        Memo toneCoef, outputGain, driveA, driveB;
        double sagEnv = 0.0;

        // The current voicing's own state.
        double phi1 = 0.0, phi2 = 1.0, inc1 = 0.0, inc2 = 0.0;
        double env1 = 0.0, env2 = 0.0, env3 = 0.0, trebleEnv = 0.0;
        double inputEnv = 0.0, peak = 0.0, bloom = 0.0;
        double slope2 = 1.0, slope3 = 1.0, i2prev = 0.0, y2prev = 0.0, i3prev = 0.0, y3prev = 0.0;
        double envK = 0.0, envF = 0.0, slow = 0.0, bp = 0.0;
        OnePole dc3;
        dsp::Biquad feedback[2];

        void prepare(double sampleRate) noexcept;
    };

    Engine legacyEngine, currentEngine;

private:
    void processLegacy(Engine& e, float* x, int n, const Knobs& k) noexcept;
    void processCurrent(Engine& e, float* x, int n, const Knobs& k) noexcept;
};

} // namespace virn
