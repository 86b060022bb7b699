#pragma once

#include "dsp/pitch/PhaseVocoder.h"

#include <atomic>
#include <memory>

namespace virn::dsp
{

// The converter's ringing after the last source sample, which a song loaded at another rate keeps.
constexpr int kTrackTail = 64;

// Makes a track at `toRate` from decoded audio at `fromRate` (its first two channels), through
// a 64-tap Kaiser-windowed sinc converter, as (int)(length x toRate / fromRate) samples plus
// `tail` (at most kTrackTail) when the rates differ. Off the audio thread; may allocate. Null
// when the audio is empty or the result would be longer than `maxSeconds`.
std::shared_ptr<PlayerTrack> resampleTrack(const juce::AudioBuffer<float>& audio, double fromRate, double toRate,
                                           const juce::String& name, double maxSeconds = 1800.0, int tail = 0);

// The practice player (PARALLAX): plays a loaded track under the live signal of chain A at
// 50 - 125 % speed with the pitch kept, with play/pause, back to start and an A-B repeat. At
// 100 % it reads the track sample by sample; off 100 % it crossfades to two phase vocoders, the
// second of which takes over at a loop jump while the first renders the tail.
//
// The track is always at the host rate: a track made at another rate is resampled at prepare,
// off the audio thread, so that it never plays at its own speed and pitch.
//
// Threads: prepare and setTrack on the message thread (setTrack takes the spin lock for pointer
// moves and ring clears only; the old track is released outside it); process on the audio
// thread, which tries the lock once and is silent for the sub-block when it is held.
class PracticePlayer
{
public:
    enum Command : int
    {
        none = 0,
        playPause = 1,
        backToStart = 2,
        abLoop = 3
    };

    void prepare(double hostRate);
    // False when a track made at another rate could not be brought to this one (out of memory, or
    // too long): the player keeps what it had.
    bool setTrack(std::shared_ptr<PlayerTrack> newTrack);

    // audio thread: adds the player to n samples of C work channels
    void process(float* const* work, int numChannels, int n, float speedPercent, float volumeDb) noexcept;

    std::atomic<int> command { none };
    std::atomic<bool> playing { false };
    std::atomic<float> positionOut { 0.0f };
    std::atomic<float> lengthSeconds { 0.0f };
    std::atomic<float> loopA { -1.0f };
    std::atomic<float> loopB { -1.0f };

    double sampleRate = 48000.0;
    PhaseVocoder vocoders[2];
    int activeVocoder = 0;

    // Audio-thread state, public for tests.
    double readPos = 0.0;
    double vocoderPos = 0.0;
    double tailPos = 0.0;
    double tailVocoderPos = 0.0;
    float playGain = 0.0f;
    float vocoderMix = 0.0f;
    float volumeGain = 1.0f; // the song volume, following the knob over the same 8 ms
    int tailLength = 0;
    int tailCount = 0;
    bool tailFromVocoder = false;
    // The vocoder's share of the tail, as it was heard at the jump: a jump while the track and the
    // vocoder are being cross-faded goes on with both in that blend.
    float tailMix = 0.0f;
    // The active vocoder's rings hold nothing that belongs at the read position (it has been
    // cleared, or left idle while the track was read directly): it is primed before it is heard.
    bool vocoderCold = true;

    const PlayerTrack* currentTrack() const noexcept { return track.get(); }

private:
    bool lockForAudio() noexcept;
    void lockForMessage() noexcept;
    void unlock() noexcept { lock.store(0, std::memory_order_release); }
    void takeCommand(int c, double speed, bool nearUnity) noexcept;
    // `continuation`: where the tail read from the track goes on, the sample after the last one played.
    void jumpToLoopStart(double a, double speed, bool nearUnity, double continuation) noexcept;
    // Clears `v` and runs it over the three hops before `at`, so that its next sample is at full
    // level and belongs at `at`.
    void prime(PhaseVocoder& v, double at, double speed) noexcept;
    bool nextFrom(PhaseVocoder& v, double& pos, double speed, float& l, float& r) noexcept;

    std::atomic<int> lock { 0 };
    std::shared_ptr<PlayerTrack> track;
    std::shared_ptr<PlayerTrack> previousTrack;
};

} // namespace virn::dsp
