#pragma once

#include "chain/ChainStage.h"
#include "dsp/filters/Biquad.h"
#include "params/ParamRef.h"

namespace virn
{

// The nine-band graphic EQ of the post section, with a 24 dB/octave low cut before the
// bands and a 24 dB/octave high cut after them. Nothing clicks: gains glide (15 ms),
// cut frequencies glide on a log scale, bands and cuts fade in and out over 10 ms, and a
// cut that comes in starts from the steady state of the signal it meets.
//
// Threads: construction and prepare on the message thread; everything else on the audio
// thread.
class GraphicEq : public ChainStage
{
public:
    static constexpr int numBands = 9;
    static constexpr float bandCentres[numBands] = { 65, 125, 250, 500, 1000, 2000, 4000, 8000, 16000 };

    explicit GraphicEq(const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void clear() override;

    // Audio thread: the block with explicit settings (band gains in dB, cuts in Hz). The
    // stage's process() reads them from the parameters and comes here.
    void processWith(float* const* channels, int numChannels, int numSamples, const float (&gainsDb)[numBands],
                     float lowCutHz, float highCutHz) noexcept;

    // Audio thread: glide the current values one step toward the targets (or jump to them).
    void updateBands(bool snap) noexcept;
    void processSamples(float* const* channels, int numChannels, int numSamples) noexcept;

    dsp::Biquad bands[2][numBands];
    dsp::Biquad lowCut[2][2];
    dsp::Biquad highCut[2][2];
    double sampleRate = 48000.0;
    float current[11] {};
    float target[11] {};
    float bandFrequency[numBands] {};
    bool bandActive[numBands] {};
    bool lowCutOn = false, highCutOn = false;
    bool lowCutReset = false, highCutReset = false;
    bool initialised = false;
    float lowCutFade = 0.0f, highCutFade = 0.0f;
    float fadeStep = 0.0f;
    float bandFade[numBands] {};
    float glide = 0.0f;

    // What the cut sections last took in and gave out, per cut (0 low, 1 high), channel and
    // section: the two latest inputs, then the two latest outputs.
    double cutHistory[2][2][2][4] {};

private:
    bool anyTargetMoved() const noexcept;
    void designLowCut(float hz) noexcept;
    void designHighCut(float hz) noexcept;
    bool beginHandOver(int cut, const dsp::Biquad (&sections)[2][2], float hz) noexcept;
    void carryCutMemory(int cut, dsp::Biquad (&sections)[2][2]) noexcept;
    float runCut(int cut, dsp::Biquad (&sections)[2], int channel, float x) noexcept;

    // Whether each cut's sections are of the matched design (rather than the bilinear one).
    bool cutMatched[2] {};
    // When that changes, the sections as they were play on beside the new ones and hand over
    // to them over a few milliseconds: per cut, channel and section, and the samples left.
    dsp::Biquad cutOutgoing[2][2][2];
    int cutHandOver[2] {};
    int handOverLength = 1;

    ParamRef gains[numBands];
    ParamRef lowCutHz, highCutHz;
};

} // namespace virn
