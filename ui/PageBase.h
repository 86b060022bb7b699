#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/EditorServices.h"

#include <cstdint>
#include <functional>

namespace virn
{
class VirnProcessor;
}

namespace virn::ui
{

class BatToggle;

// A page of the editor on its 1280 x 720 design canvas, bound to the processor of the chain it
// shows. It repaints only when its state signature changes; controls made through the helpers
// carry their parameter ID in the property "pid", which MIDI learn and the dual view read.
// Message thread.
class PageBase : public juce::Component
{
public:
    static constexpr int designWidth = 1280;
    static constexpr int designHeight = 720;

    PageBase(VirnProcessor& processor, EditorServices& services);
    ~PageBase() override;

    // What the page draws, hashed; refreshFromState runs when it changes.
    virtual uint64_t stateSignature() { return 0; }
    virtual void refreshFromState() {}
    void pollState();

    // A file dropped on (or routed to) the page at a point in page coordinates, (-1, -1) for
    // none; true when the page took it.
    virtual bool fileDropped(const juce::File& file, juce::Point<int> at);

    void paint(juce::Graphics& g) override;

    // A rotary knob bound to a parameter, centred on a design point.
    juce::Slider* addKnob(const juce::String& pid, juce::Point<float> centre, float radius, const juce::String& style,
                          juce::Colour accent, bool bipolar);
    // Binds a button the page now owns to a switch parameter and adds it visible.
    juce::Button* addToggle(std::unique_ptr<juce::Button> button, const juce::String& pid);
    juce::TextButton* addTextButton(const juce::String& text, juce::Rectangle<int> bounds, const juce::String& tooltip,
                                    std::function<void()> onClick);
    BatToggle* addBatToggle(const juce::String& pid, juce::Rectangle<int> bounds, juce::Point<float> pivot,
                            float handleScale, bool upState, const juce::String& tooltip);
    // Writes a plain value as one host gesture.
    void setParam(const juce::String& pid, float value);

    VirnProcessor& processor;
    EditorServices& services;
    juce::Colour pageColour { 0xff0b0b0d };

    // Makes a component the page owns (not yet a child).
    template <typename T, typename... Args> T* own(Args&&... args)
    {
        auto* made = new T(std::forward<Args>(args)...);
        widgets.add(made);
        return made;
    }

protected:
    juce::OwnedArray<juce::Component> widgets;
    juce::OwnedArray<juce::SliderParameterAttachment> sliderAttachments;
    juce::OwnedArray<juce::ButtonParameterAttachment> buttonAttachments;

private:
    bool signatureKnown = false;
    uint64_t lastSignature = 0;
};

// The place of a page that is not built yet: an empty page of the page's size and colour.
class PlaceholderPage : public PageBase
{
public:
    PlaceholderPage(VirnProcessor& processor, EditorServices& services, const juce::String& title);
    void paint(juce::Graphics& g) override;

    const juce::String title;
};

} // namespace virn::ui
