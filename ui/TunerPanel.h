#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn::ui
{

// The tuner over the pages while "tunerOn" is on: MUTE, the reference pitch steps, CLOSE and the
// CHROMATIC / STROBE mode switches the editor builds into it. The meter and strobe it draws join
// with the tuner display. Message thread.
class TunerPanel : public juce::Component
{
public:
    explicit TunerPanel(juce::AudioProcessorValueTreeState& chainA);

    // Lights the mode's switch and stores "tunerMode" ("chromatic" or "strobe") when it differs.
    void setMode(bool chromatic);
    // The reference pitch one hertz down or up, kept within 430 .. 450 Hz.
    void stepReference(int direction);

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::AudioProcessorValueTreeState& parameters;
    juce::TextButton muteButton { "MUTE" }, refDown { "-" }, refUp { "+" }, closeButton { "CLOSE" };
    juce::TextButton chromaticButton { "CHROMATIC" }, strobeButton { "STROBE" };
    std::function<void()> onClose;
};

} // namespace virn::ui
