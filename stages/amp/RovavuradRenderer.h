#pragma once

#include "dsp/amp/AmpVoicing.h"
#include "dsp/filters/Biquad.h"
#include "engines/capture/RovavuradModels.h"
#include "stages/amp/ToneStack.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

// The ROVAVURAD amp played by its captures: the Gain knob picks one gain step (10, 25, 50, 75
// or 100 %) or blends the two around it, the blend keeping each band's energy where the two
// captures would otherwise partly cancel; then the tone stack and the channel's output level.
//
// A moving knob runs at most two captures; 0.3 s after it stops the blend snaps to the nearer
// step, and a capture that leaves the blend is fed silence for a while so that it comes back
// from a quiet state; so is a channel's capture once another channel, another amp or the amp
// switched off took over (one resting capture per chunk). A channel change restarts the
// weights at once: the amp stage's switching fade hides it.
//
// Threads: construction and prepare on the message thread (never while rendering), the rest
// on the audio thread.
class RovavuradRenderer
{
public:
    static constexpr int numSteps = RovavuradModels::numGainSteps;
    static constexpr float stepPosition[numSteps] { 0.10f, 0.25f, 0.50f, 0.75f, 1.00f };
    static constexpr int idleFeedSamples = 20480;

    explicit RovavuradRenderer(RovavuradModels& models);

    void prepare(double sampleRate, int maxSubBlock);
    // Forgets the channel: the next block starts as after a channel change.
    void reset() noexcept;

    // Plays the block in place through the channel's captures. trimVersion is the rig's
    // "anTrimV". Audio thread.
    void process(float* x, int n, int channel, const dsp::AmpKnobs& knobs, int trimVersion, bool swapAllowed) noexcept;

    // While no channel plays (another amp, or the amp off): feeds silence to one capture that
    // played last and has not yet rested, n samples. Audio thread.
    void settleIdle(int n) noexcept;

    // The gain steps a Gain knob value asks for: step `lower` alone when t is 0, else a blend
    // with `lower + 1` by t; inputTrimDb is the cut below 10 %. Pure.
    struct Steps
    {
        int lower = 0;
        float t = 0.0f;
        float inputTrimDb = 0.0f;
    };
    static Steps stepsForGain(float gain) noexcept;

    // The channel's output level in dB for the rig's trim version and the Gain knob. Pure.
    static float channelLevelDb(int channel, float gain, int trimVersion) noexcept;

    // Audio thread, for tests and meters.
    float stepWeight(int step) const noexcept { return weight[step]; }
    int capturesRun() const noexcept { return runCount; }
    int weightedCapturesRun() const noexcept { return weightedRunCount; }

private:
    struct BandSplit
    {
        dsp::Biquad low1200[2], low300[2], low4000[2];
        void reset() noexcept;
    };

    int chunkSize() const noexcept { return inputBuffer.getNumSamples(); }
    void processChunk(float* x, int n, int channel, const dsp::AmpKnobs& knobs, int trimVersion,
                      bool swapAllowed) noexcept;
    void setTargets(int channel, const Steps& steps) noexcept;
    void mixBandBalanced(const int* steps, int count, const float* w0, const float* w1, const float* trim,
                         int n) noexcept;
    void applyChannelLevel(float* x, int n, int channel, float gain, int trimVersion) noexcept;
    // The first capture (channel, step) of a channel other than `playing` still to be fed
    // silence; false when none is.
    bool nextToSettle(int playing, int& idleChannel, int& idleStep) const noexcept;
    void feedSilence(int channel, int step, int n, bool swapAllowed) noexcept;

    RovavuradModels& models;
    double rate = 48000.0;

    int renderChannel = -1;
    float weight[numSteps] {};
    float target[numSteps] {};
    float lastGain = 0.0f;
    int settledSamples = 0;
    bool restart = true;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> inputGain { 1.0f };
    // Per channel and step: a capture keeps hearing what it played last until it is fed
    // silence, and would play it again when it comes back, also on another channel's return.
    int keepAlive[RovavuradModels::numChannels][numSteps] {};
    bool bandActive[numSteps] {};
    BandSplit bandSplit[numSteps];
    double bandEnergy[numSteps][4] {};
    double bandCross[numSteps][numSteps][4] {};
    double energyCoefficient = 0.0;
    juce::AudioBuffer<float> stepBuffers, mixBuffer, inputBuffer, silence;
    dsp::ToneStack toneStack;
    float levelNow = 0.0f;
    int levelChannel = -1;
    int runCount = 0;
    int weightedRunCount = 0;
};

} // namespace virn
