// The button looks of VirnLookAndFeel: invisible click areas, amp selectors, arrows, image faces
// with an optional LED, and toggle buttons with a plain or ringed LED.
#include "ui/look/AssetImages.h"
#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"
#include "ui/look/VirnLookAndFeel.h"

#include <algorithm>

namespace virn::ui
{

namespace
{

juce::Colour alpha(juce::Colour c, int a) { return c.withAlpha(static_cast<juce::uint8>(a)); }

// A property that was never set reads as false, so a plain button needs none of these flags.
bool flag(const juce::Component& c, const char* name)
{
    return static_cast<bool>(c.getProperties().getWithDefault(name, false));
}

juce::Colour accentOf(const juce::Component& c)
{
    // The property is a hexadecimal string with alpha first and needs all eight digits: "ffae42"
    // would be read with alpha 0 and be invisible wherever the accent is used unchanged.
    return juce::Colour::fromString(c.getProperties().getWithDefault("accent", "ffffae42").toString());
}

// Stretches the image to the area without keeping its proportions and skips a missing one. The
// image takes the opacity of the last colour set, so callers must mind what they set before.
void drawImageIn(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (image.isValid())
    {
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(image, area, juce::RectanglePlacement::stretchToFit);
    }
}

} // namespace

// The first matching look wins: "invisible", then "ampsel", then the image face with its optional
// "glow" LED. JUCE calls drawButtonText after this, and that method tests the same flags and
// repeats the pressed offset, so a change to either needs a matching change in the other.
void VirnLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool hi,
                                           bool down)
{
    const float w = static_cast<float>(button.getWidth()), h = static_cast<float>(button.getHeight());
    const float W1 = std::max(0.0f, w - 1), H1 = std::max(0.0f, h - 1);
    const bool on = button.getToggleState();
    const auto accent = accentOf(button);

    if (flag(button, "invisible"))
    {
        // An invisible button shows nothing but a 6% white film under the mouse; drawButtonText
        // skips its caption as well.
        if (hi)
        {
            g.setColour(alpha(juce::Colours::white, 0x0f));
            g.fillRoundedRectangle(0.5f, 0.5f, W1, H1, 6.0f);
        }
        return;
    }
    if (flag(button, "ampsel"))
    {
        g.setColour(juce::Colour(0xff050506));
        g.fillRoundedRectangle(0.5f, 0.5f, W1, H1, 7.0f);
        if (on)
        {
            g.setColour(alpha(accent, 0x38));
            g.drawRoundedRectangle(-0.5f, -0.5f, W1 + 2, H1 + 2, 8.0f, 2.0f);
        }
        // The face sits one unit lower when selected or pressed. drawButtonText moves its caption
        // box from 2 to 3 on the same condition to follow it.
        const float fy = (on || down) ? 3.5f : 2.5f;
        const float fw = std::max(0.0f, W1 - 4), fh = std::max(0.0f, H1 - 4);
        const juce::Rectangle<float> face(2.5f, fy, fw, fh);
        juce::ColourGradient grad(juce::Colour(on ? 0xff3a3a40 : 0xff2e2e33), 0, fy,
                                  juce::Colour(on ? 0xff1c1c20 : 0xff17171a), 0, fy + fh, false);
        grad.addColour(0.48, juce::Colour(on ? 0xff2c2c31 : 0xff232327));
        g.setGradientFill(grad);
        g.fillRoundedRectangle(face, 6.0f);
        if (on)
        {
            g.setColour(alpha(accent, 0x1a));
            g.fillRoundedRectangle(face, 6.0f);
        }
        g.setColour(alpha(juce::Colours::white, hi ? 0x33 : 0x21));
        g.drawLine(8.5f, fy + 0.8f, fw - 3.5f, fy + 0.8f, 1.0f);
        g.setColour(alpha(juce::Colours::black, 0x8c));
        g.drawRoundedRectangle(face, 6.0f, 1.0f);
        // The bar at the bottom is inset from the face: a button 100 wide has fw = 95 and bw = 71,
        // so it runs from 14.5 to 85.5.
        const float bw = fw - 24;
        if (!on)
        {
            g.setColour(alpha(juce::Colours::black, 0x99));
            g.fillRoundedRectangle(14.5f, fy + fh - 4, bw, 2.0f, 1.0f);
        }
        else
        {
            // Painted from wide to narrow: a soft glow 3 units wider on both sides, the solid bar,
            // then a bright streak over its middle 40%. Another order would hide the smaller
            // shapes.
            g.setColour(alpha(accent, 0x59));
            g.fillRoundedRectangle(11.5f, fy + fh - 6, std::max(0.0f, bw + 6), 6.0f, 3.0f);
            g.setColour(accent);
            g.fillRoundedRectangle(14.5f, fy + fh - 4, bw, 2.0f, 1.0f);
            g.setColour(alpha(accent.brighter(0.6f), 0xe6));
            g.fillRoundedRectangle(14.5f + 0.3f * bw, fy + fh - 3.5f, std::max(0.0f, 0.4f * bw), 1.0f, 0.5f);
        }
        return;
    }

    // Pressed and selected share one image. The last value follows the height between limits: 20
    // gives 6.4, and anything from 37.5 up gives 12.
    drawNineSlice(g, getAssetImage((on || down) ? "btn_down" : "btn_up"), { 0, 0, w, h }, 40,
                  std::clamp(0.32f * h, 5.0f, 12.0f));
    if (on)
    {
        // The tint is inset by 22% of the height on all four sides, so it stays inside the face; a
        // height of 31 gives 6.6.
        const float u = 0.22f * H1;
        g.setColour(alpha(accent, 0x14));
        g.fillRoundedRectangle(0.5f + u, 0.5f + u, std::max(0.0f, W1 - 2 * u), std::max(0.0f, H1 - 2 * u), 3.0f);
    }
    if (flag(button, "glow"))
    {
        // The LED is centred 14.5 from the left at mid height; drawButtonText shifts the caption
        // right to make room for it.
        const float cy = 0.5f * H1 + 0.5f, half = 192.0f / 31.0f;
        const juce::Rectangle<float> led(14.5f - half, cy - half, 2 * half, 2 * half);
        if (on)
        {
            const float v = 0.18f * H1;
            g.setColour(alpha(accent, 0x2e));
            g.fillRoundedRectangle(0.5f + v, 0.5f + v, std::max(0.0f, W1 - 2 * v), std::max(0.0f, H1 - 2 * v), 4.0f);
            drawImageIn(g, getAssetImage("led_on_amber"), led);
            g.setColour(juce::Colour(0xffffc46a));
            g.fillEllipse(14.5f - 2.3f, cy - 2.3f, 4.6f, 4.6f);
            g.setColour(juce::Colour(0xfffff3d6));
            g.fillEllipse(14.5f - 1.0f, cy - 1.0f, 2.0f, 2.0f);
        }
        else
        {
            // Whatever was painted before may have left a translucent colour set, which would fade
            // the LED image.
            g.setOpacity(1.0f);
            drawImageIn(g, getAssetImage("led_off_amber"), led);
        }
    }
    // No hover film while pressed, so the pressed image shows unchanged.
    if (hi && !down)
    {
        g.setColour(alpha(juce::Colours::white, 0x0a));
        g.fillRoundedRectangle(2.5f, 2.5f, std::max(0.0f, W1 - 4), std::max(0.0f, H1 - 4), 4.0f);
    }
}

juce::Font VirnLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // Small buttons scale their text, so a height of 20 gives 11; from about 23 up it stays at
    // 12.5.
    return juce::Font(std::min(12.5f, 0.55f * static_cast<float>(buttonHeight)), juce::Font::bold);
}

void VirnLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    const bool on = button.getToggleState();
    const auto state = button.getState();
    const bool down = state == juce::Button::buttonDown;
    const auto accent = accentOf(button);
    if (flag(button, "invisible"))
        return;

    // The sign of "tri" sets the arrow's direction, positive pointing right and negative left, and
    // its size stretches the width. A non-zero value replaces the caption entirely.
    const int tri = static_cast<int>(button.getProperties().getWithDefault("tri", 0));
    if (tri != 0)
    {
        const float cx = static_cast<float>(w) / 2, cy = static_cast<float>(h) / 2 + (down ? 1.0f : 0.0f);
        // For a height of 24 and tri = 1, s is 4.8 and k is 2.52, so the triangle is 9.6 high and
        // about 5 wide. With tri = -1, k changes sign and the tip moves to the left.
        const float s = std::max(4.0f, 0.2f * static_cast<float>(h)), k = static_cast<float>(tri) * 1.05f * s / 2;
        juce::Path p;
        p.addTriangle(cx - k, cy - s, cx + k, cy, cx - k, cy + s);
        g.setColour(!button.isEnabled() ? Palette::textDim
                                        : alpha(Palette::text, state != juce::Button::buttonNormal ? 0xff : 0xe0));
        g.fillPath(p);
        return;
    }
    g.setFont(getTextButtonFont(button, h));
    if (flag(button, "ampsel"))
    {
        const int ty = (on || down) ? 3 : 2;
        const juce::Rectangle<int> box(6, ty, std::max(0, w - 12), std::max(0, h - 8));
        // The caption is drawn first in dark one unit lower, then in its own colour on top, as a
        // shadow.
        g.setColour(alpha(juce::Colours::black, 0xb2));
        g.drawText(button.getButtonText(), box.translated(0, 1), juce::Justification::centred, false);
        g.setColour(on ? accent.brighter(0.25f)
                       : juce::Colour(state != juce::Button::buttonNormal ? 0xffe6e2d8 : 0xffb9b5ac));
        g.drawText(button.getButtonText(), box, juce::Justification::centred, false);
        return;
    }
    const auto tint = button.getProperties()["tint"].toString();
    // The order matters: a button that is on keeps its accent even when disabled, and a tint
    // counts only for one that is enabled and off. The tint is an eight-digit string like the
    // accent.
    g.setColour(on                    ? accent
                : !button.isEnabled() ? Palette::textDim
                : tint.isNotEmpty()   ? juce::Colour::fromString(tint)
                                      : Palette::text);
    const int W8 = std::max(0, w - 8);
    // Capping the shift at W8 keeps the text width from going negative: a button 20 wide has W8 =
    // 12, so the shift is 12 and the width 0.
    const int shift = flag(button, "glow") ? std::min(W8, 16) : 0;
    drawFittedTextUniform(g, button.getButtonText(), { 4 + shift, 1, W8 - shift, std::max(0, h - 2) },
                          juce::Justification::centred, 1);
}

void VirnLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool hi, bool)
{
    const float h = static_cast<float>(button.getHeight());
    // The LED size follows the height up to 12. At a height of 24, d is 12 and the centre is (8,
    // 12).
    const float d = std::min(h - 4, 12.0f);
    const juce::Point<float> c(2 + d / 2, h / 2);
    const bool on = button.getToggleState();
    float textX = 0;
    if (flag(button, "amberRing"))
    {
        if (on)
        {
            g.setColour(alpha(Palette::amber, 0x2e));
            g.fillEllipse(juce::Rectangle<float>(d + 12, d + 12).withCentre(c));
        }
        g.setColour(juce::Colour(0xff0c0c0e));
        g.fillEllipse(juce::Rectangle<float>(d + 6, d + 6).withCentre(c));
        const int ringAlpha = on ? 0xf2 : 0x73;
        // This alpha also sets the opacity of the LED image drawn below, so an unlit LED is
        // fainter along with its ring.
        g.setColour(alpha(Palette::amber, ringAlpha));
        g.drawEllipse(juce::Rectangle<float>(d + 4.6f, d + 4.6f).withCentre(c), 1.4f);
        const float side = d * 64.0f / 62.0f;
        drawImageIn(g, getAssetImage(on ? "led_on_amber" : "led_off_amber"),
                    juce::Rectangle<float>(side, side).withCentre(c));
        g.setColour(hi ? Palette::text : on ? alpha(Palette::text, 0xeb) : Palette::textDim);
        // Leaves room for the ring: with d = 12 it ends at about 17 and the text starts at 22. The
        // plain LED needs less, so its text starts at 20.
        textX = d + 10;
    }
    else
    {
        const float side = (1 + d / 2) * 128.0f / 62.0f;
        // The plain LED is drawn at full opacity in both states; only the image changes.
        g.setOpacity(1.0f);
        drawImageIn(g, getAssetImage(on ? "led_on" : "led_off"), juce::Rectangle<float>(side, side).withCentre(c));
        g.setColour(hi ? Palette::text : Palette::textDim);
        textX = d + 8;
    }
    g.setFont(juce::Font(11.5f, juce::Font::bold));
    const int x = static_cast<int>(textX);
    // The text gets the width left after the LED, never below zero, and is shortened with an
    // ellipsis if it doesn't fit.
    g.drawText(button.getButtonText(),
               juce::Rectangle<int>(x, 0, std::max(0, button.getWidth() - x), button.getHeight()),
               juce::Justification::centredLeft, true);
}

} // namespace virn::ui
