#pragma once

#include "dsp/delay/PowerOfTwoLine.h"
#include "dsp/filters/Biquad.h"

namespace virn
{

// The two modulated delay lines of ZADA ZAZ with filtered, softly saturated feedback.
// Small time changes glide (60 ms), large ones crossfade (80 ms, equal power), and the
// routing morphs between independent left/right delays and a ping-pong.
//
// Threads: prepare on the message thread (sizes the lines); process and reset on the
// audio thread, never allocating.
struct DelayEngine
{
    static constexpr double lineSeconds = 2.6;

    void prepare(double sampleRate);
    void reset() noexcept;
    // channels in place; with one channel the right line is fed from channel 0.
    void process(float* const* channels, int numChannels, int numSamples, float delayMs, float feedbackArg,
                 float mixArg, float modArg, float hiCutHz, float loCutHz, bool pingPongOn, float widthArg) noexcept;

    float balanceTarget = 0.0f;
    float balance = 0.0f;
    PowerOfTwoLine lines[2];
    dsp::Biquad hiCut[2], loCut[2];
    double sampleRate = 48000.0;
    double lfoPhase = 0.0;
    double mod = -1.0;
    double delay = -1.0;
    double previousDelay = 0.0;
    float designedHiCut = -1.0f, designedLoCut = -1.0f;
    float hiCutSmoothed = -1.0f, loCutSmoothed = -1.0f;
    float feedback = 0.0f, mix = 0.0f;
    float inputRamp = 1.0f;
    float crossfade = 1.0f;
    float pingPong = 0.0f;
    float width = 1.0f;
    bool firstBlock = true;

private:
    // The last two inputs and outputs of a cut section. A moved cut takes its new design with
    // memories rebuilt from them, so the repeats ringing through it carry on as the new filter
    // would have shaped them instead of ringing out the old design's memories.
    struct CutHistory
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        void push(double x, double y) noexcept
        {
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
        }
    };
    CutHistory hiCutHistory[2], loCutHistory[2];

    static void restate(dsp::Biquad& section, const CutHistory& h) noexcept;
    void clearCutHistory() noexcept;
    float read(const PowerOfTwoLine& line, double delaySamples) const noexcept;
};

} // namespace virn
