#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace virn::dsp
{

// A decoded practice track: audio at the rate it was resampled to (the host's), and its name.
struct PlayerTrack
{
    juce::AudioBuffer<float> audio;
    juce::String name;
    double sampleRate = 48000.0;
};

// The practice player's time stretch: one hop analyses a 2048-sample frame of the track,
// advances the synthesis phases with phase locking to the spectral peaks, resynthesises and
// overlap-adds 512 more output samples into two rings. Called with an analysis hop of
// 512 x speed, it plays the track at that speed with the pitch kept.
//
// Threads: prepare off the audio thread (it allocates); analyseFrame, clearRings and the ring
// reads on the audio thread (and clearRings under the player's lock on the message thread).
class PhaseVocoder
{
public:
    static constexpr int frameSize = 2048;
    static constexpr int numBins = 1025;
    static constexpr int ringSize = 4096;
    static constexpr int hop = 512;

    void prepare();
    void analyseFrame(const PlayerTrack& track, double position, double speed) noexcept;

    // Zeroes both rings and previous phases; the next hop starts the phases afresh.
    void clearRings() noexcept;

    // The next output pair, if any is available (the ring slots are zeroed behind the read).
    bool next(float& left, float& right) noexcept;

    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window, fftBuffer, magnitude, phase;
    std::vector<float> prevPhase[2], synthPhase[2], outRing[2];
    std::vector<int> peaks;
    int readIndex = 0;
    int available = 0;
    bool restart = true;
    float inverseScale = 1.0f;
};

} // namespace virn::dsp
