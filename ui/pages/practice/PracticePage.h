#pragma once

#include "ui/editor/PageBase.h"
#include "ui/editor/PageJobs.h"

namespace virn::ui
{

// The practice page: ECLIPSE (the looper), KEPLER (metronome and grooves at the processor's
// tempo) and PARALLAX (the slow-down song player with an A-B loop). The page processes no
// audio: it posts commands into the processor's slots, binds the practice parameters, moves
// songs and loops between files and the processor on its worker, and draws what the processor
// publishes. Message thread.
//
// Files: PracticePage.cpp builds it and runs the song player; PracticePageLoops.cpp the looper
// and loop files; PracticePageTempo.cpp the tempo and TO PARALLAX; PracticePagePaint.cpp the
// painting, signature and refresh.
class PracticePage : public PageBase, private juce::Timer
{
public:
    PracticePage(EditorModel& model, EditorServices& services);
    ~PracticePage() override;

    void paint(juce::Graphics& g) override;
    uint64_t stateSignature() override;
    void refreshFromState() override;
    bool fileDropped(const juce::File& file, juce::Point<int> at) override;
    std::vector<std::vector<TallSection>> tallLayoutSections() override;
    void visibilityChanged() override;

    // Decodes and converts the song on the page's worker, then hands it to the player.
    void loadSong(const juce::File& file);
    void unloadSong();
    void chooseSong();
    void chooseLoopSaveFile();
    void chooseLoopFile();
    // Writes the finished loop to the file (its extension made .wav) on the worker; a write
    // that fails keeps the file that was there.
    void writeLoopFile(const juce::File& chosen);
    void loadLoopFile(const juce::File& file);
    void tap();
    void tapAt(double nowMs);
    void nudgeTempo(int step);
    void sendLoopToParallax();

    // True while the worker still has a song, loop or file job (tests wait on it).
    bool isWorking() const { return worker.isBusy(); }

    juce::TextButton* recButton = nullptr;
    juce::TextButton* loopPlayButton = nullptr;
    juce::TextButton* undoButton = nullptr;
    juce::TextButton* loopClearButton = nullptr;
    juce::Button* metronomeButton = nullptr;
    juce::TextButton* tapButton = nullptr;
    juce::TextButton* songPlayButton = nullptr;
    juce::TextButton* setLoopButton = nullptr;
    juce::TextButton* saveLoopButton = nullptr;
    juce::TextButton* parallaxButton = nullptr;
    juce::TextButton* songClearButton = nullptr;
    juce::Array<double> tapTimes;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::String songName;

    static juce::String formatMinSec(double seconds);

private:
    void timerCallback() override;
    void build();
    void paintPanel(juce::Graphics& g, int panel);
    void paintLooper(juce::Graphics& g);
    void paintMetronome(juce::Graphics& g);
    void paintPlayer(juce::Graphics& g);
    PageJobs worker;
};

} // namespace virn::ui
