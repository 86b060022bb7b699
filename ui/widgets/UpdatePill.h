#pragma once

#include "processor/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn::ui
{

// The small amber UPDATE button of the top bar while a newer version is known: a click opens
// the download, a right-click or a long press the menu (download, skip, remind me later).
// Message thread.
class UpdatePill : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int longPressMs = 600;
    static constexpr int minWidth = 88, maxWidth = 122, rightEdge = 1140;

    UpdatePill();

    // Takes the update state, sets the tooltip and the width; true when it should show.
    void refreshFrom(const update::UpdateInfo& info);
    juce::String label() const;
    static int widthForLabel(const juce::String& label);
    void showMenu();
    // The menu's result (1 download, 2 skip, 3 remind me later).
    void handleMenuResult(int result);

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    bool dismissed = false, available = false;
    juce::String version, url, notes;
    bool hover = false, menuShown = false;
    // Opens the download; tests replace it.
    std::function<void(const juce::String&)> openUrl;
    // The sentence to show when a skipped version could not be kept for the next start.
    std::function<void(const juce::String&)> onNotRemembered;
};

} // namespace virn::ui
