#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/EditorServices.h"
#include "ui/editor/TallLayout.h"
#include "ui/look/KnobStyle.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace virn
{
class EditorModel;
}

namespace virn::ui
{

class BatToggle;
class PressButton;

// The scale at which the page now being painted shows on screen; the AMP page sets it around
// its paint so that drawReadableText keeps labels readable in the shrunk dual view. Message thread.
float& currentPaintScale();

// A page of the editor on its 1280 x 720 design canvas, bound to the processor of the chain it
// shows. It repaints only when its state signature changes; controls made through the factories
// carry their parameter ID in the property "pid", which MIDI learn, the dual view and the unlit
// rule read. Message thread.
class PageBase : public juce::Component
{
public:
    static constexpr int designWidth = 1280;
    static constexpr int designHeight = 720;

    PageBase(EditorModel& model, EditorServices& services);
    ~PageBase() override;

    // What the page draws, hashed (see SignatureHash); refreshFromState runs when it changes.
    virtual uint64_t stateSignature() { return 0; }
    virtual void refreshFromState() {}
    // A file dropped on (or routed to) the page at a point in page coordinates, (-1, -1) for
    // none; true when the page took it.
    virtual bool fileDropped(const juce::File& file, juce::Point<int> at);
    // The sections a tall window shows enlarged, top row first (none: the page stays plain).
    virtual std::vector<std::vector<TallSection>> tallLayoutSections() { return {}; }
    virtual void tallLayoutApplied() {}
    virtual juce::Colour pageColour() const { return juce::Colour(0xff0b0b0d); }

    // One refresh tick: renews every knob's "unlit" look, then refreshes and repaints the page
    // when its signature changed.
    void pollState();

    void paint(juce::Graphics& g) override;

    // The tall layout: placements of the page's sections in a tall window, children moved with
    // their section. The editor keeps it off, so these leave the page in its plain layout.
    void applyTallLayout(bool enabled, float availableHeight, float displayScale);
    bool paintTallLayout(juce::Graphics& g);
    juce::MouseEvent mapEventToPage(const juce::MouseEvent& e) const;
    const std::vector<TallPlacement>& getPlacements() const { return placements; }

    // --- control factories (each control is owned by the page) ---
    // A rotary knob bound to a parameter, centred on a design point.
    juce::Slider* addKnob(const juce::String& pid, juce::Point<float> centre, float radius, KnobShape shape,
                          juce::Colour accent, bool bipolar);
    juce::Slider* addPlainKnob(const juce::String& pid, juce::Rectangle<int> bounds, bool bipolar);
    // Binds a button the page now owns to a switch parameter and adds it visible.
    juce::Button* addToggle(std::unique_ptr<juce::Button> button, const juce::String& pid);
    juce::Button& addToggle(const juce::String& pid, juce::Button* button);
    // A plain toggle button with its text, bound to a switch parameter and placed.
    juce::Button* addToggleButton(const juce::String& pid, const juce::String& text, juce::Rectangle<int> bounds);
    juce::ComboBox* addChoiceCombo(const juce::String& pid, juce::Rectangle<int> bounds, juce::ComboBox* combo);
    juce::TextButton* addTextButton(const juce::String& text, juce::Rectangle<int> bounds, const juce::String& tooltip,
                                    std::function<void()> onClick);
    juce::TextButton* addTextButton(const juce::String& text, juce::Rectangle<int> bounds,
                                    std::function<void()> onClick);
    juce::TextButton* addInvisibleButton(juce::Rectangle<int> bounds, std::function<void()> onClick,
                                         const juce::String& tooltip);
    BatToggle* addBatToggle(const juce::String& pid, juce::Rectangle<int> bounds, juce::Point<float> pivot,
                            float handleScale, bool upState, const juce::String& tooltip);
    PressButton* addPressButton(juce::Rectangle<int> bounds, std::function<void()> onClick, std::function<bool()> isLit,
                                const juce::String& tooltip, float cornerRadius);
    // A press button bound to a switch parameter (clicking toggles it), lit while it is on.
    PressButton* addPressToggle(const juce::String& pid, juce::Rectangle<int> bounds, const juce::String& tooltip,
                                float cornerRadius);
    // Binds a slider the page made to a parameter the way the knob factories bind theirs: the
    // attachment, "pid", the value pop-up, a double-click back to the default, the parameter's
    // name as tooltip and the dual link.
    void bindSlider(juce::Slider& slider, const juce::String& pid);

    // A fixed bold label (letter-spaced by kerning) that lets clicks through to what lies under it.
    juce::Label* addLabel(juce::Rectangle<int> bounds, const juce::String& text, float height, float kerning,
                          juce::Colour colour, juce::Justification justification);

    // An invisible zone that answers a click (not a drag) with onClick.
    class ClickArea : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        void mouseUp(const juce::MouseEvent& e) override;
        bool hitTest(int x, int y) override;
        std::function<void(juce::Component&)> onClick;
        // Points (in the area's own pixels) that the area leaves to what lies beneath it, such
        // as a banner the page paints over the area for a while.
        std::function<bool(juce::Point<int>)> letsThrough;
    };
    ClickArea* addClickArea(juce::Rectangle<int> bounds, std::function<void(juce::Component&)> onClick,
                            const juce::String& tooltip);

    // Writes a plain value as one host gesture and tells the dual link.
    void setParam(const juce::String& pid, float value);
    // The parameter's plain value; 0 for an ID the tree lacks.
    float paramValue(const juce::String& pid) const;
    bool paramOn(const juce::String& pid) const { return paramValue(pid) > 0.5f; }

    EditorModel& model;
    EditorServices& services;
    // Knobs made while set get the film-strip sizing (see addKnob).
    bool spriteKnobs = true;

    // Makes a component the page owns (not yet a child).
    template <typename T, typename... Args> T* own(Args&&... args)
    {
        auto* made = new T(std::forward<Args>(args)...);
        widgets.add(made);
        return made;
    }

protected:
    // Reports drags of linked knobs (pedals, the amp knobs, the A/B levels) to the dual link.
    void hookLink(juce::Slider& slider, const juce::String& pid);

    float tallHeight = 0.0f;
    float tallScale = 1.0f;
    std::vector<TallPlacement> placements;
    bool paintingPlacements = false;

    juce::OwnedArray<juce::Component> widgets;
    juce::OwnedArray<juce::SliderParameterAttachment> sliderAttachments;
    juce::OwnedArray<juce::ButtonParameterAttachment> buttonAttachments;
    juce::OwnedArray<juce::ComboBoxParameterAttachment> comboAttachments;

private:
    void renewUnlitLooks();
    uint64_t lastSignature = ~uint64_t(0);
};

// The plain value of a processor's parameter; 0 when the tree has no such ID.
float getParamValue(const EditorModel& model, const juce::String& pid);

// Hands the release to every slider inside root that a pointer still holds: a window closed
// mid-drag never delivers it, and the slider's attachment would leave the host's gesture open.
void releaseHeldSliders(juce::Component& root);

// A control carrying this property keeps its "unlit" look from its page, not from the rule.
inline const juce::Identifier ownUnlitProperty { "ownUnlit" };

// The switch that lights a knob's module, and the group switch above it (empty: none).
juce::String moduleSwitchId(const juce::String& pid);
juce::String groupSwitchId(const juce::String& pid);

// FNV-1a over whole 64-bit values: the one way every page folds what it shows into its signature.
struct SignatureHash
{
    static constexpr uint64_t seed = 0xcbf29ce484222325ull;
    static constexpr uint64_t prime = 0x100000001b3ull;
    uint64_t h = seed;
    void add(int64_t v) { h = (h ^ uint64_t(v)) * prime; }
    void addParam(float raw) { add(paramSignatureValue(raw)); }
    static int64_t paramSignatureValue(float raw);
};

// A one-line label; while the page is painted shrunk (currentPaintScale between 0.05 and 0.95)
// a short text keeps at least 11 screen pixels on a dark backdrop.
void drawReadableText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight,
                      juce::Colour colour, juce::Justification justification, int fontStyleFlags);
// The "plate" picture as a nine-slice panel (corner min(0.3 x height, 22)) with an optional
// engraved title.
void drawPlate(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, float titleOffsetY);
// The four screw heads drawPlate shows in its corners, as squares round them: what a page prints
// on a plate keeps clear of these.
std::array<juce::Rectangle<float>, 4> plateScrews(juce::Rectangle<float> area);
// An LED picture stretched into the square of that side around the point.
void drawLed(juce::Graphics& g, const char* name, juce::Point<float> centre, float side);
// The double-resolution picture on a high-density context, else the normal one, stretched in.
void drawImageHiRes(juce::Graphics& g, const juce::Image& normal, const juce::Image& doubleResolution,
                    juce::Rectangle<float> destination);

// The place of a page that is not built yet: an empty page of the page's size and colour.
class PlaceholderPage : public PageBase
{
public:
    PlaceholderPage(EditorModel& model, EditorServices& services, const juce::String& title);
    void paint(juce::Graphics& g) override;

    const juce::String title;
};

} // namespace virn::ui
