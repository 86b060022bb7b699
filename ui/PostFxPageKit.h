#pragma once

#include "ui/PageBase.h"

#include <atomic>
#include <functional>
#include <memory>

namespace virn::ui
{

class PressButton;

// Helpers the POST FX and practice pages share that the page base does not offer yet: combos,
// press buttons, click areas and plain knobs bound the way the base binds its own controls,
// parameter reads by ID, and the caption and plate drawing of the side columns. Message thread.
namespace pagekit
{

// The raw (plain) value of a parameter, 0 when the chain has no such ID.
float paramValue(PageBase& page, const juce::String& pid);
inline bool paramOn(PageBase& page, const juce::String& pid) { return paramValue(page, pid) > 0.5f; }

// A combo filled with the parameter's choice names (item ids from 1) and attached to it.
juce::ComboBox* addChoiceCombo(PageBase& page, const juce::String& pid, juce::Rectangle<int> bounds);
juce::Slider* addPlainKnob(PageBase& page, const juce::String& pid, juce::Rectangle<int> bounds, bool bipolar);
PressButton* addPressButton(PageBase& page, juce::Rectangle<int> bounds, std::function<void()> onClick,
                            std::function<bool()> isLit, const juce::String& tooltip, float cornerRadius);
// A PressButton bound to a switch parameter (clicking toggles it), lit while its toggle is on.
PressButton* addPressToggle(PageBase& page, const juce::String& pid, juce::Rectangle<int> bounds,
                            const juce::String& tooltip, float cornerRadius);

// An invisible hot zone with a pointing-hand cursor; a click that was not a drag calls onClick
// with the area itself (the target of the menu it opens).
class ClickArea : public juce::Component, public juce::SettableTooltipClient
{
public:
    void mouseUp(const juce::MouseEvent& e) override;
    std::function<void(juce::Component&)> onClick;
};
ClickArea* addClickArea(PageBase& page, juce::Rectangle<int> bounds, const juce::String& tooltip,
                        std::function<void(juce::Component&)> onClick);

juce::Label* addLabel(PageBase& page, juce::Rectangle<int> bounds, const juce::String& text, float height,
                      float kerning, juce::Colour colour, juce::Justification justification);

// One line of caption text fitted into the area (the font never squeezed sideways).
void drawCaption(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                 juce::Colour colour, juce::Justification justification, bool bold);
// The "plate" picture as a nine-slice panel with an optional engraved title.
void drawPlate(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, float titleOffsetY);
// An LED picture stretched into the square of that side around the point.
void drawLed(juce::Graphics& g, const char* name, juce::Point<float> centre, float side);

// FNV-1a over raw parameter values (x 1000, rounded), the pages' state signature seed.
inline constexpr uint64_t signatureSeed = 0x14650fb0739d0383ull;
uint64_t mixSignature(uint64_t h, double value);

// The one worker a page keeps for slow work (decoding, file writes, IR loads). A job runs off
// the message thread; its answer runs on the message thread, and never once the page is gone.
class PageWorker
{
public:
    PageWorker();
    ~PageWorker(); // waits for a running job to finish
    // The job returns the answer (or nothing); a job that runs out of memory answers nothing.
    void run(std::function<std::function<void()>()> job);
    // True from run until its answer has run (or been dropped) on the message thread.
    bool isBusy() const { return outstanding > 0; }

private:
    int outstanding = 0; // message thread
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    juce::ThreadPool pool { 1 };
};

} // namespace pagekit
} // namespace virn::ui
