#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// The release notes compiled into the program for a version (empty before 1.56).
juce::StringArray builtInWhatsNew(const juce::String& version);

// What the editor does with the what's-new card at start: nothing (a validator, or this
// version's notes were seen), only note the version as seen (a first start shows no release
// notes, nor a version without any), or note it and show the card.
enum class WhatsNewAtStart
{
    nothing,
    recordOnly,
    show
};
// A first start is one with no setting stored yet and no "Rigs" folder.
WhatsNewAtStart decideWhatsNewAtStart(bool validatorHost, const juce::String& seen, const juce::String& current,
                                      bool settingsHoldAnything, bool rigsFolderExists, bool haveNotes);
// Notes current as the version seen, for a decision other than nothing; a settings file that
// cannot be read is left as it is. Empty when the version is kept, nothing shows or the file
// was left; otherwise the sentence to show, since a card shown now would come back at every
// start. Message thread.
juce::String recordWhatsNewSeen(WhatsNewAtStart decision, const juce::String& current);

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
