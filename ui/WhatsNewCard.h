#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// The release notes compiled into the program for a version (empty before 1.56).
juce::StringArray builtInWhatsNew(const juce::String& version);

// The card over the whole editor listing the release notes of a version: shown once after an
// update and from the About panel; notes that arrive from the feed while it is open replace
// the built-in ones. GOT IT, Escape or a press outside the card close it. Message thread.
class WhatsNewCard : public juce::Component, private juce::ChangeListener
{
public:
    WhatsNewCard();
    ~WhatsNewCard() override;

    void showForVersion(const juce::String& version);
    // The card's own rectangle inside the component.
    juce::Rectangle<int> cardBounds() const;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    juce::String version;
    juce::StringArray lines;
    juce::TextButton gotIt { "GOT IT" };

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    static juce::StringArray linesFor(const juce::String& version);
};

} // namespace virn::ui
