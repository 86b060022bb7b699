#pragma once

#include "dsp/pitch/PhaseVocoder.h"
#include "processor/interfaces/PracticeControls.h"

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
class PracticeService final : public PracticeControls
{
public:
    explicit PracticeService(VirnProcessor& chainToServe) : chain(chainToServe) {}

    // Loads a practice track for the player (message thread, or the page's loader thread); empty on success, else
    // the reason, with the previous track kept.
    juce::String loadPracticeTrack(const juce::File& file);

    LooperView getLooperView() const override;
    void postLooperCommand(int command) override;
    // Any thread but the audio thread: the finished loop (Playing or Stopped) as two channels;
    // an empty buffer when there is none or it would not hold still.
    juce::AudioBuffer<float> copyFinishedLoop() const override;
    // A worker thread: empties the looper and places the loop in it to play from stopped; false
    // when the looper did not answer (or is not prepared). Cut to the looper's 60 s.
    bool importLoop(const juce::AudioBuffer<float>& loop, double rate) override;
    void makeLooperReady() override; // any thread but the audio thread
    PlayerView getPlayerView() const override;
    void postPlayerCommand(int command) override;
    void stopPracticePlayer() override; // silences the song at once; the track stays
    // The player takes the track (null: none), from its start, with no A-B loop.
    bool installPracticeTrack(std::shared_ptr<dsp::PlayerTrack> track) override;
    double getPracticeRate() const noexcept override;
    int getMetronomeBeat() const noexcept override;

    // The tempo the metronome and ZADA ZAZ's sync follow; the pages' writes are clamped to 30..300 BPM.
    double getTempoBpm() const noexcept override;
    void setTempoBpm(double bpm) override;
    // A tap of ZADA ZAZ's TAP button sets the delay time from the last taps (up to five, a pause over 2 s starts
    // anew).
    void tapTempo() override;
    void tapTempoAt(double nowMs); // the same at a given time of the high-resolution clock

private:
    VirnProcessor& chain;
    std::vector<double> tapTimes; // ms of the high-resolution clock, oldest first
};

} // namespace virn
