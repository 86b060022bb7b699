/*
 * Paints the dual rig's mixer strip and its phase button. The two amp names are the varying text
 * in the strip, and stateSignature hashes the same two, so its number follows what paint shows.
 */
#include "ui/DualMixer.h"

#include "processor/VirnProcessor.h"
#include "ui/Palette.h"

namespace virn::ui
{

void PhaseButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat().reduced(1.0f);
    const bool lit = getToggleState();
    g.setColour(lit ? Palette::amber.withAlpha(down ? 0.75f : 0.9f)
                    : Palette::surface.brighter(highlighted ? 0.2f : 0.0f));
    // A radius of half the height rounds the ends into a pill.
    g.fillRoundedRectangle(area, area.getHeight() / 2.0f);
    g.setColour(Palette::outline.brighter(0.3f));
    g.drawRoundedRectangle(area, area.getHeight() / 2.0f, 1.0f);
    g.setColour(lit ? Palette::background : Palette::text);
    g.setFont(juce::Font(13.0f, juce::Font::bold));
    g.drawText(juce::String::fromUTF8("\xc3\x98 PHASE B"), getLocalBounds(), juce::Justification::centred);
}

DualMixer::DualMixer(VirnProcessor& a, EditorServices& s) : PageBase(a, s) { setSize(1280, 334); }

// The factor 31 makes the order count: hashes 2 and 3 give 65, swapped they give 95. The casts
// come first so that the arithmetic wraps as unsigned instead of overflowing.
uint64_t DualMixer::stateSignature() { return uint64_t(ampNameA.hashCode64()) * 31u + uint64_t(ampNameB.hashCode64()); }

void DualMixer::paint(juce::Graphics& g)
{
    g.fillAll(Palette::panel);
    g.setColour(Palette::outline);
    g.drawHorizontalLine(0, 0.0f, float(getWidth()));
    g.setFont(juce::Font(13.0f, juce::Font::bold));
    g.setColour(Palette::textDim);
    // Each name is centred over its own group of labels: A at 330, between 280 and 380, and B at
    // 780, the middle of 680 to 880.
    g.drawText("A  " + ampNameA, 230, 110, 200, 20, juce::Justification::centred);
    g.drawText("B  " + ampNameB, 630, 110, 300, 20, juce::Justification::centred);
    g.setFont(juce::Font(10.0f, juce::Font::bold));
    // x is the centre of a label 80 wide, so LEVEL A spans 240 to 320.
    for (const auto& [text, x] : { std::pair<const char*, int> { "LEVEL A", 280 },
                                   { "PAN A", 380 },
                                   { "LEVEL B", 680 },
                                   { "PAN B", 780 },
                                   { "DELAY B", 880 } })
        g.drawText(text, x - 40, 216, 80, 14, juce::Justification::centred);
}

} // namespace virn::ui
