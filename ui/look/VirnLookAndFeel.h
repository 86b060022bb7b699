#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// The look of the whole interface. It keeps no state beyond its colour table: how a component is
// drawn is chosen by the component's own properties ("style", "accent", "unlit", ...), which the
// code that builds the component sets.
class VirnLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VirnLookAndFeel();

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    void drawBubble(juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;

    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;

    void drawLabel(juce::Graphics&, juce::Label&) override;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius(juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Font getSliderPopupFont(juce::Slider&) override;
    // A knob's value box takes a typed number, so its editor takes a number's length, as the EQ
    // faces' value entry does: a paste of a million characters would otherwise crash the
    // framework's text drawing when the one-line editor paints.
    static constexpr int maxValueBoxChars = 16;
    juce::Label* createSliderTextBox(juce::Slider&) override;

private:
    void drawAmpFaceKnob(juce::Graphics&, juce::Slider&, float position, float start, float span, float angle,
                         juce::Point<float> centre, float radius, juce::Colour value);
    void drawBassKnob(juce::Graphics&, juce::Slider&, float start, float span, float angle, juce::Point<float> centre);
};

// The microphone voice whose thumbnail a menu item or box shows, or -1 for any other text.
int micVoiceIndex(const juce::String& text);

// Strokes an arc (angles clockwise from twelve o'clock) with rounded ends.
void strokeKnobArc(juce::Graphics& g, juce::Point<float> centre, float radius, float startAngle, float endAngle,
                   juce::Colour colour, float width);

// True when the component or one of its parents is disabled.
bool isEffectivelyDisabled(const juce::Component& c);

} // namespace virn::ui
