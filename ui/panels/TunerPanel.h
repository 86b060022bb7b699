#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/panels/PitchDetector.h"
#include "ui/panels/TunerTracker.h"

#include <functional>
#include <vector>

namespace virn
{
class EditorModel;
}

namespace virn::ui
{

// A rack-style push switch; the plate carries its lettering and the panel's lamps its state.
class RackButton : public juce::Button
{
public:
    explicit RackButton(const juce::String& name) : juce::Button(name) {}
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

// The tuner over the pages while "tunerOn" is on: the note read-out, the chromatic rack meter or
// the strobe, MUTE, the reference pitch and CLOSE. While shown, its own 33 ms timer reads chain
// A's tuner ring, detects and follows the pitch and repaints. Message thread.
class TunerPanel : public juce::Component, private juce::Timer
{
public:
    explicit TunerPanel(EditorModel& chainA);

    // At the highest device rates the panel reads this many analysis windows and averages them down.
    static constexpr int maxReadFactor = 4;

    // Lights the mode's switch and stores "tunerMode" ("chromatic" or "strobe") when it differs.
    void setMode(bool chromatic);
    // The reference pitch one hertz down or up, kept within 430 .. 450 Hz.
    void stepReference(int direction);
    // One tick of the timer: copy, detect, follow, repaint (the tests call it directly).
    void analyseTick();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    EditorModel& model;
    juce::AudioProcessorValueTreeState& parameters;
    juce::TextButton muteButton { "MUTE" }, refDown { "-" }, refUp { "+" }, closeButton { "CLOSE" };
    RackButton chromaticButton { "CHROMATIC" }, strobeButton { "STROBE" };
    std::function<void()> onClose;
    juce::Image plateImage, plateImage2x;
    bool platesLoaded = false;
    bool chromatic = false;
    std::vector<float> analysisBuffer;
    PitchDetector detector;
    TunerTracker tracker;

private:
    void timerCallback() override;
    void showMuteAsItIs();
    void paintReadout(juce::Graphics& g, float scale, juce::Colour state, float dim);
    void paintChromatic(juce::Graphics& g, float scale, juce::Colour state, bool lit);
    void paintStrobe(juce::Graphics& g, float scale, juce::Colour state);
    void paintModeLamps(juce::Graphics& g, float scale);
    float reference() const;
};

} // namespace virn::ui
