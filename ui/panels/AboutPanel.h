#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn::ui
{

// The about and attributions panel over the pages: the credits text, the update check's state
// with CHECK NOW and DOWNLOAD, the automatic-check switch, WHAT'S NEW, the user manual, the
// hover-help switch and CLOSE. It follows the update broadcaster. Message thread.
class AboutPanel : public juce::Component, private juce::ChangeListener
{
public:
    // creditsWhenShown: the credits are laid out when the panel is first shown rather than now
    // (laying out the licences was a good part of opening the editor).
    explicit AboutPanel(bool creditsWhenShown = false);
    ~AboutPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // The download and check-now buttons from the update state; repaints.
    void refreshUpdateButton();
    // The status line: checking, an update, the last failure, the last check, or never checked.
    juce::String statusLineText() const;

    juce::TextEditor credits;
    juce::ToggleButton showTipsToggle { "SHOW TIPS (hover help)" };
    juce::TextButton closeButton { "CLOSE" };
    juce::ToggleButton autoCheck { "CHECK FOR UPDATES AUTOMATICALLY" };
    juce::TextButton checkNow { "CHECK NOW" }, download { "DOWNLOAD" }, whatsNew { "WHAT'S NEW" },
        manual { "USER MANUAL" };
    std::function<void()> onClose, onWhatsNew;
    std::function<void(bool)> onShowTipsChanged;
    // The sentence to show when the automatic-check switch could not be stored; the switch then
    // shows again what the settings file holds.
    std::function<void(const juce::String&)> onNotRemembered;

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { refreshUpdateButton(); }
    void visibilityChanged() override;
    void fillCredits();
    bool creditsFilled = false;
    void openManual();
};

// The credits the about panel shows: the program's own block with the quick guide, then the
// embedded attributions document when the content carries one, each through the credit filter.
juce::String aboutCreditsText();

// The maker's web site, for the manual and the update server's name in the tooltips.
constexpr const char* makerWebSite = "https://www.virnrigplayer.com";
constexpr const char* updateServerHost = "www.virnrigplayer.com";

} // namespace virn::ui
