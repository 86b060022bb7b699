#pragma once

#include "dsp/filters/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace virn
{

// VOICELAB: up to four harmony voices that follow the played note in a key and scale. The
// input's pitch is tracked on a quarter-rate copy; each voice's interval in scale steps becomes
// a pitch ratio for the present note; one splicing delay-line shifter per voice moves the
// played signal by it, a fourth-order high-pass at 0.6 times the harmony note cleans its low
// end, and a constant-power pan places it.
//
// Threads: prepare off the audio thread; reset and process on the audio thread, allocation-free.
class VoiceLab
{
public:
    struct VoiceSettings
    {
        bool on = false;
        int32_t step = 0; // interval in steps of the scale, negative down
        float level = 0.0f;
        float pan = 0.0f; // -1 left .. +1 right
    };

    // One voice's pitch shifter: a delay line read at the ratio, spliced at a correlation
    // maximum with a gain-normalised crossfade when the read head nears the end of its range.
    class Voice
    {
    public:
        void prepare(double sampleRate);
        void reset() noexcept;
        float process(float x) noexcept;

        std::vector<float> buffer;
        int32_t writeIndex = 0;
        int32_t mask = 0;
        std::vector<double> corr;
        double delay = 0.0;
        double delayB = 0.0;
        double minDelay = 6.0;
        double maxDelay = 0.0;
        int32_t xfadeLen = 16;
        int32_t jump = 32;
        int32_t search = 8;
        int32_t window = 16;
        int32_t xfadePos = 0;
        // Samples written since the reset (counted up to the longest reach) and how far the
        // voice's fade-in from that silence has come.
        int32_t written = 0;
        int32_t onset = 0;
        bool crossfading = false;
        float spliceCorr = 1.0f;
        float ratio = 1.0f;
        int splices = 0;

    private:
        float read(double d) const noexcept;
        // The window at d0 against `count` candidates first, first + step, ...: out[c] for each.
        void correlations(int d0, int first, int step, int count, int stride, double* out) const noexcept;
        void splice(double r) noexcept;
    };

    // The semitone interval of `step` scale steps above the note, in the key (0 C .. 11 B)
    // and scale (an index of voiceLabScaleIntervals; the last, CHROMATIC, counts semitones).
    static int harmonySemitones(int note, int key, int scale, int step) noexcept;

    void prepare(double sampleRate);
    void reset() noexcept;
    // audio thread: in place on the first two channels; `detector` is the chain's clean mono input
    void process(float* const* channels, int numChannels, int numSamples, const float* detector, int key, int scale,
                 const VoiceSettings voices[4], float mix) noexcept;

    float detectedNote = -1.0f;
    float detectedFreq = 0.0f;
    float lastNote = 60.0f;
    Voice voices[4];
    float voiceRatio[4] { 1.0f, 1.0f, 1.0f, 1.0f };
    float voiceCutoff[4] { -1.0f, -1.0f, -1.0f, -1.0f };

private:
    struct VoiceFilter
    {
        float state[4] {};
        float g = 0.0f;
        float a[2][3] {};
        float k[2] { 1.847759f, 0.7653669f };
        float process(float x) noexcept;
    };

    void updateVoices(int key, int scale, const VoiceSettings settings[4]) noexcept;
    void detect(const float* x, int n) noexcept;
    void analyse() noexcept;

    int32_t controlPhase = 0;
    double sampleRate = 48000.0;
    double detectorRate = 12000.0;
    int32_t detectorDecimation = 4;
    dsp::Biquad detectorFilters[2];
    std::vector<float> detectorRing, detectorFrame, detectorDiff;
    int32_t ringIndex = 0, decimationCount = 0, hopCount = 0, ringFill = 0;
    VoiceFilter voiceFilters[4];
    juce::LinearSmoothedValue<float> gainL[4], gainR[4];
    float mixA = -1.0f, mixB = -1.0f;
};

} // namespace virn
