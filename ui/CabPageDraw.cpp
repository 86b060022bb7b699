/*
 * Stateless drawing helpers: each call paints straight into the graphics context it is given, or
 * looks up a mic's colour or name.
 */
#include "ui/CabPageDraw.h"

#include "ui/AssetImages.h"
#include "ui/Palette.h"

namespace virn::ui
{

void drawLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, float height, juce::Colour colour,
               juce::Justification justification, bool bold)
{
    if (text.isEmpty() || box.isEmpty())
        return;
    g.setColour(colour);
    g.setFont(juce::Font(height, bold ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText(text, box, justification, 1, 0.7f);
}

void drawPlate(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, float titleOffset)
{
    // A plate 40 high gets a corner of 12; from about 73 up it stays at 22.
    const float corner = juce::jmin(0.3f * area.getHeight(), 22.0f);
    drawNineSlice(g, getAssetImage("plate"), area, 48, corner);
    if (title.isEmpty())
        return;
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    // The inner limits keep a small plate from giving a negative size: at 24 high the title box is
    // 6, at 18 or less it is 0.
    const juce::Rectangle<float> box(area.getX() + 30.0f, area.getY() + 9.0f + titleOffset,
                                     juce::jmax(area.getWidth() - 60.0f, 0.0f),
                                     juce::jmin(juce::jmax(area.getHeight() - 18.0f, 0.0f), 14.0f));
    // The dark copy goes down first, one pixel lower, so the light title covers all but its lower
    // edge, which makes it look engraved.
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x99)));
    g.drawText(title, box.translated(0.0f, 1.0f), juce::Justification::centredLeft, true);
    g.setColour(Palette::text.withAlpha(juce::uint8(0xd1)));
    g.drawText(title, box, juce::Justification::centredLeft, true);
}

juce::Colour micColour(int mic) { return juce::Colour(mic == 0 ? 0xff4cd964 : 0xffe8a33a); }

juce::String micVoiceName(int voice)
{
    // The position in this table is the voice number, so reordering it renames voices; the bound
    // below must match its length.
    static const char* const names[9] = { "DYNAMIC 57", "RIBBON 160", "DYN",       "CONDENSER 414", "DYNAMIC 7B",
                                          "RIBBON 121", "DYNAMIC 20", "CONDENSER", "DYNAMIC 30" };
    return voice >= 0 && voice < 9 ? juce::String(names[voice]) : juce::String();
}

} // namespace virn::ui
