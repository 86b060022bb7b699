#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace virn
{
namespace dsp
{
struct PlayerTrack;
}

// What the looper shows, as its audio thread last published it.
struct LooperView
{
    int state = 0; // Looper::State
    float lengthSeconds = 0.0f, playFraction = 0.0f;
    bool undoReady = false;
    int lengthSamples = 0, capacity = 0;
    double sampleRate = 48000.0;
};

// What the song player shows, as its audio thread last published it.
struct PlayerView
{
    bool playing = false;
    float position = 0.0f, length = 0.0f, loopA = -1.0f, loopB = -1.0f;
};

// What the interface asks of the practice tools: the song player, the looper, the metronome's
// beat and the tempo. Message thread; the views may be read on any thread.
class PracticeControls
{
public:
    virtual ~PracticeControls() = default;

    virtual LooperView getLooperView() const = 0;
    virtual void postLooperCommand(int command) = 0;
    // Any thread but the audio thread: the finished loop as two channels; empty when there is none.
    virtual juce::AudioBuffer<float> copyFinishedLoop() const = 0;

    // A worker thread: empties the looper and places the loop (made at `rate`) in it to play
    // from stopped; false when the looper did not answer or now runs at another rate. Cut to
    // the looper's 60 s.
    virtual bool importLoop(const juce::AudioBuffer<float>& loop, double rate) = 0;
    // Off the audio thread: makes the looper's take buffers now unless they exist, so that a
    // first REC has nothing to make before it records (quietly nothing while there is no rate
    // or no memory for them; REC then tries again).
    virtual void makeLooperReady() = 0;

    virtual PlayerView getPlayerView() const = 0;
    virtual void postPlayerCommand(int command) = 0;
    virtual void stopPracticePlayer() = 0; // silences the song at once; the track stays
    // The player takes the track (null: none), from its start, with no A-B loop. False when it
    // could not (no memory to bring it to the device's rate): the player keeps its track.
    virtual bool installPracticeTrack(std::shared_ptr<dsp::PlayerTrack> track) = 0;
    // The rate a track is decoded at for the player, read before a decode starts.
    virtual double getPracticeRate() const noexcept = 0;
    virtual int getMetronomeBeat() const noexcept = 0;

    // The tempo the metronome and ZADA ZAZ's sync follow; writes are clamped to 30..300 BPM.
    virtual double getTempoBpm() const noexcept = 0;
    virtual void setTempoBpm(double bpm) = 0;
    virtual void tapTempo() = 0;
};

// Any thread but the audio thread: decodes and converts a track for the player at a rate read
// before on the message thread (at least 8000 Hz is used); null with the reason when it fails.
std::shared_ptr<dsp::PlayerTrack> decodePracticeTrack(const juce::File& file, double rate, juce::String& error);

} // namespace virn
