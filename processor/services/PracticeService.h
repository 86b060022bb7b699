#pragma once

#include "dsp/pitch/PhaseVocoder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace virn
{
class VirnProcessor;

// The practice tools as the player drives them: the song player, the looper, the metronome's beat and the tempo.
// Chain A. Message thread unless said otherwise. Views are read from the atomics the audio thread publishes (and
// values fixed at prepare), so they may be read on any thread; commands are posted into the slots the audio thread
// takes. The engines themselves (player, looper, metronome, practice tools) stay with the chain, whose stages play
// them.
class PracticeService
{
public:
    explicit PracticeService(VirnProcessor& chainToServe) : chain(chainToServe) {}

    // Loads a practice track for the player (message thread, or the page's loader thread); empty on success, else
    // the reason, with the previous track kept.
    juce::String loadPracticeTrack(const juce::File& file);

    struct LooperView
    {
        int state = 0; // Looper::State
        float lengthSeconds = 0.0f, playFraction = 0.0f;
        bool undoReady = false;
        int lengthSamples = 0, capacity = 0;
        double sampleRate = 48000.0;
    };
    LooperView getLooperView() const;
    void postLooperCommand(int command);
    // Any thread but the audio thread: the finished loop (Playing or Stopped) as two channels;
    // an empty buffer when there is none or it would not hold still.
    juce::AudioBuffer<float> copyFinishedLoop() const;
    // A worker thread: empties the looper and places the loop in it to play from stopped; false
    // when the looper did not answer (or is not prepared). Cut to the looper's 60 s.
    bool importLoop(const juce::AudioBuffer<float>& loop);
    struct PlayerView
    {
        bool playing = false;
        float position = 0.0f, length = 0.0f, loopA = -1.0f, loopB = -1.0f;
    };
    PlayerView getPlayerView() const;
    void postPlayerCommand(int command);
    void stopPracticePlayer(); // silences the song at once; the track stays
    // Any thread but the audio thread: decodes and converts a track for the player at a rate
    // read before on the message thread (getPracticeRate; at least 8000 Hz is used); null with
    // the reason when it fails.
    static std::shared_ptr<dsp::PlayerTrack> decodePracticeTrack(const juce::File& file, double rate,
                                                                 juce::String& error);
    // The player takes the track (null: none), from its start, with no A-B loop.
    void installPracticeTrack(std::shared_ptr<dsp::PlayerTrack> track);
    double getPracticeRate() const noexcept;
    int getMetronomeBeat() const noexcept;

    // The tempo the metronome and ZADA ZAZ's sync follow; the pages' writes are clamped to 30..300 BPM.
    double getTempoBpm() const noexcept;
    void setTempoBpm(double bpm);
    // A tap of ZADA ZAZ's TAP button sets the delay time from the last taps (up to five, a pause over 2 s starts
    // anew).
    void tapTempo();
    void tapTempoAt(double nowMs); // the same at a given time of the high-resolution clock

private:
    VirnProcessor& chain;
    std::vector<double> tapTimes; // ms of the high-resolution clock, oldest first
};

} // namespace virn
