/*
 * Draws push keys and spaced bold text straight into the caller's graphics context. A key is built
 * up from its shadow, body, edge and lamp, and hands its wording to the text routine last. Nothing
 * is kept between calls, but the colour, fill and font set here stay in the context, so callers
 * set their own before drawing on.
 */
#include "ui/pages/eq/TenKey.h"

#include <cmath>

namespace virn::ui
{

void drawTenText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float height, float kerning,
                 juce::Colour colour, juce::Justification justification)
{
    // An empty box leaves the context's colour and font as they were.
    if (box.isEmpty())
        return;
    g.setColour(colour);
    g.setFont(juce::Font(height, juce::Font::bold).withExtraKerningFactor(kerning));
    g.drawText(text, box, justification, true);
}

void drawTenKey(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption, const juce::String& label,
                bool on, int led, bool compact)
{
    auto k = area.reduced(2.0f);
    k.setWidth(juce::jmax(0.0f, k.getWidth()));
    k.setHeight(juce::jmax(0.0f, k.getHeight()));

    // The shadow must be drawn before k moves. A raised key casts it 3 px down; a sunk one moves
    // by the same 1.2 px and covers it.
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(on ? 0x59 : 0x80)));
    g.fillRoundedRectangle(k.translated(0.0f, on ? 1.2f : 3.0f), 5.0f);
    if (on)
        k.translate(0.0f, 1.2f);

    juce::ColourGradient body(juce::Colour(on ? 0xff3e4044 : 0xff4a4c50), 0.0f, k.getY(),
                              juce::Colour(on ? 0xff17191c : 0xff1c1e22), 0.0f, k.getBottom(), false);
    body.addColour(0.45, juce::Colour(on ? 0xff27292c : 0xff2e3034));
    g.setGradientFill(body);
    g.fillRoundedRectangle(k, 5.0f);
    g.setColour(juce::Colour(on ? 0xff55575b : 0xff6a6c70));
    g.drawRoundedRectangle(k, 5.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(on ? 0x12 : 0x24)));
    g.drawLine(k.getX() + 6.0f, k.getY() + 1.2f, k.getRight() - 6.0f, k.getY() + 1.2f, 0.8f);

    // Text gets a rounded copy of the key, so it starts on whole pixels although the key may sit
    // at a fraction.
    juce::Rectangle<float> t(std::round(k.getX()), std::round(k.getY()), std::round(k.getWidth()),
                             std::round(k.getHeight()));
    if (led >= 0)
    {
        const juce::Point<float> c(k.getX() + 13.0f, k.getY() + k.getHeight() / 2.0f);
        auto disc = [&](float d, juce::Colour colour) {
            g.setColour(colour);
            g.fillEllipse(c.x - d / 2.0f, c.y - d / 2.0f, d, d);
        };
        if (led > 0)
        {
            disc(15.0f, tencolour::amber.withAlpha(static_cast<juce::uint8>(0x38)));
            disc(7.0f, tencolour::amber);
            g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0xb2)));
            g.fillEllipse(c.x - 2.2f, c.y - 2.4f, 2.4f, 2.4f);
        }
        else
        {
            disc(7.0f, juce::Colour(0xff2a1d10));
            g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x1a)));
            g.fillEllipse(c.x - 2.1f, c.y - 2.3f, 2.2f, 2.2f);
        }
        // Text is centred in what remains beside the lamp, not in the whole key.
        t.setX(t.getX() + 20.0f);
        t.setWidth(juce::jmax(0.0f, t.getWidth() - 20.0f));
    }

    // With a lamp the lamp alone decides the text's brightness; on counts only for keys without
    // one.
    const bool bright = led > 0 || (led < 0 && on);
    if (caption.isEmpty())
    {
        drawTenText(g, label, t, compact ? 11.0f : 12.0f, 0.12f, juce::Colour(bright ? 0xfff2f3f4 : 0xff9a9ca0),
                    juce::Justification::centred);
        return;
    }
    // For an area 40 px high t is 36 and h2 is 18: the caption takes 3 to 21 and the label 16 to
    // 36. The boxes overlap on purpose of the layout, as each line is centred in its own.
    const float h2 = juce::jmax(0.0f, std::floor(t.getHeight() / 2.0f));
    drawTenText(g, caption, { t.getX(), t.getY() + 3.0f, t.getWidth(), h2 }, 9.0f, 0.14f, tencolour::midGrey,
                juce::Justification::centred);
    drawTenText(g, label, { t.getX(), t.getY() + h2 - 2.0f, t.getWidth(), juce::jmax(0.0f, t.getHeight() - h2 + 2.0f) },
                12.0f, 0.06f, juce::Colour(bright ? 0xfff2f3f4 : 0xffa4a6aa), juce::Justification::centred);
}

} // namespace virn::ui
