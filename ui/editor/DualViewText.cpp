/*
 * Turns amp models and knob values into the colours and texts of the dual view; each function
 * depends on its arguments and fixed tables alone.
 */
#include "ui/editor/DualViewText.h"

#include "params/ParameterChoices.h"

namespace virn::ui
{

juce::Colour ampFaceColour(int ampModel)
{
    static const juce::uint32 colours[] = { 0xffb48cff, 0xff8cc8ff, 0xffff7a45, 0xffc8c8c8, 0xffff9a3c };
    return juce::Colour(colours[juce::jlimit(0, 4, ampModel)]);
}

juce::String dualAmpName(float ampModel)
{
    const auto& names = ampModelChoices();
    return names[juce::jlimit(0, 4, int(ampModel))];
}

juce::String tidyHoverValue(const juce::String& valueText, juce::Range<double> range)
{
    const auto text = valueText.trim();
    // Whole numbers and texts with a unit, such as "12" or "3.5 dB", are returned untouched.
    if (text.isEmpty() || !text.containsOnly("-0123456789.") || !text.contains("."))
        return valueText;
    const double v = text.getDoubleValue();
    // On such a range 0.256 reads 26%; on a wider one 12.34 reads 12.3.
    if (range.getStart() >= 0.0 && range.getEnd() <= 1.0)
        return juce::String(juce::roundToInt(v * 100.0)) + "%";
    return juce::String(v, std::abs(v) >= 10.0 ? 1 : 2);
}

juce::String dualHoverTip(bool chainB, const juce::String& ownTip, const juce::String& componentName,
                          const juce::String& valueText)
{
    // A tip "Drive: more gain" gives "Drive"; one without a colon is used whole.
    auto name = ownTip.upToFirstOccurrenceOf(":", false, false);
    if (name.isEmpty())
        name = componentName;
    return juce::String(chainB ? "B  " : "A  ") + juce::String::fromUTF8("\xc2\xb7") + "  " + name + "  " + valueText
           + "\n(double-click an empty spot on this half to open it full size)";
}

} // namespace virn::ui
