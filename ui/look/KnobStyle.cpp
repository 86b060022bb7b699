// A knob's style lives in the component's own properties, so that it goes with the component and
// MIDI learn's "pid" beside it; these names are the only place that knows the keys.
#include "ui/look/KnobStyle.h"

#include <type_traits>

namespace virn::ui
{

namespace
{
// These strings are the stored names. Code that reads a property directly by its text, not through
// knobStyle, depends on the exact spelling.
const juce::Identifier shapeKey { "style" }, accentKey { "accent" }, unlitKey { "unlit" }, bipolarKey { "bipolar" },
    spriteKey { "sprite" }, knurlKey { "knurl" }, centreXKey { "cOffX" }, centreYKey { "cOffY" }, skirtKey { "skirt" },
    capRadiusKey { "capR" }, capScaleKey { "capScale" }, ringPadKey { "ringPad" }, ringThicknessKey { "ringTh" },
    ringRadiusKey { "ringR" }, ringXKey { "ringOffX" }, ringYKey { "ringOffY" }, glowScaleKey { "glowScale" },
    viewKey { "knobPov" }, davodoMountKey { "davodoMount" }, hardwareKey { "hw" }, whiteStripKey { "whiteStrip" },
    vegaStripKey { "vegaStrip" }, betel46Key { "betel46" }, cycKnobKey { "cycKnob" }, blackKnobKey { "blackKnob" },
    thumbRadiusKey { "thumbR" }, singularityKnobKey { "singWhich" }, singularityScaleKey { "singScale" };

// The text stored for a shape. The switch has no default, so a compiler can warn when a new shape
// is not handled here.
const char* shapeText(KnobShape shape)
{
    switch (shape)
    {
    case KnobShape::arc:
        return "arc";
    case KnobShape::amp:
        return "amp";
    case KnobShape::bxKnob:
        return "bxknob";
    case KnobShape::bxFader:
        return "bxfader";
    case KnobShape::plain:
        break;
    }
    return "plain";
}

// Runs shapeText backwards by trying each shape. Plain is left out of the list because it is also
// the answer for unknown text; a new shape has to be added to the list, or it reads back as plain.
KnobShape shapeFromText(const juce::String& text)
{
    for (const auto shape : { KnobShape::arc, KnobShape::amp, KnobShape::bxKnob, KnobShape::bxFader })
        if (text == shapeText(shape))
            return shape;
    return KnobShape::plain;
}

// A missing key leaves the field empty, which is different from a stored false or 0. The field's
// type picks the conversion, and whatever is neither bool nor int is read as a double.
template <typename T> void read(const juce::NamedValueSet& from, const juce::Identifier& key, std::optional<T>& field)
{
    if (const auto* value = from.getVarPointer(key))
    {
        if constexpr (std::is_same_v<T, bool>)
            field = static_cast<bool>(*value);
        else if constexpr (std::is_same_v<T, int>)
            field = static_cast<int>(*value);
        else
            field = static_cast<double>(*value);
    }
}

// An empty field removes its key, so a value from an earlier style cannot survive in the
// component.
template <typename T> void write(juce::NamedValueSet& to, const juce::Identifier& key, const std::optional<T>& field)
{
    if (field.has_value())
        to.set(key, *field);
    else
        to.remove(key);
}

// The x key alone decides whether there is a point: x of 4 without y reads as (4, 0), and y
// without x leaves the field empty.
void readPoint(const juce::NamedValueSet& from, const juce::Identifier& xKey, const juce::Identifier& yKey,
               std::optional<juce::Point<double>>& field)
{
    if (from.contains(xKey))
        field =
            juce::Point<double>(static_cast<double>(from[xKey]), static_cast<double>(from.getWithDefault(yKey, 0.0)));
}

void writePoint(juce::NamedValueSet& to, const juce::Identifier& xKey, const juce::Identifier& yKey,
                const std::optional<juce::Point<double>>& field)
{
    // Goes through write for each half, so both keys are set together or removed together.
    write(to, xKey, field ? std::optional<double>(field->x) : std::nullopt);
    write(to, yKey, field ? std::optional<double>(field->y) : std::nullopt);
}

// Every optional field once, with its key, in the order they are stored: reading and writing
// walk the same list.
template <typename Style, typename Field, typename Point> void forEachField(Style& style, Field&& field, Point&& point)
{
    // Style is deduced, so the one list serves a style being filled and a const style being
    // stored. A field missing from it would be neither read nor written, and editKnobStyle would
    // then lose it.
    field(unlitKey, style.unlit);
    field(bipolarKey, style.bipolar);
    field(spriteKey, style.sprite);
    field(knurlKey, style.knurl);
    // Points take the second callback because each needs two keys.
    point(centreXKey, centreYKey, style.centre);
    field(skirtKey, style.skirt);
    field(capRadiusKey, style.capRadius);
    field(capScaleKey, style.capScale);
    field(ringPadKey, style.ringPad);
    field(ringThicknessKey, style.ringThickness);
    field(ringRadiusKey, style.ringRadius);
    point(ringXKey, ringYKey, style.ringCentre);
    field(glowScaleKey, style.glowScale);
    field(viewKey, style.view);
    field(davodoMountKey, style.davodoMount);
    field(hardwareKey, style.hardware);
    field(whiteStripKey, style.whiteStrip);
    field(vegaStripKey, style.vegaStrip);
    field(betel46Key, style.betel46);
    field(cycKnobKey, style.cycKnob);
    field(blackKnobKey, style.blackKnob);
    field(thumbRadiusKey, style.thumbRadius);
    field(singularityKnobKey, style.singularityKnob);
    field(singularityScaleKey, style.singularityScale);
}
} // namespace

// Builds a fresh copy from the properties at each call; changing the copy does nothing to the knob
// until setKnobStyle stores it.
KnobStyle knobStyle(const juce::Component& knob)
{
    const auto& props = knob.getProperties();
    KnobStyle style;
    // Shape and accent stay outside the common list because they are stored as text and need their
    // own conversions.
    if (const auto* shape = props.getVarPointer(shapeKey))
        style.shape = shapeFromText(shape->toString());
    // The text is the colour in hexadecimal with alpha first, as toString writes it below:
    // ffffae42 is an opaque amber.
    if (const auto* accent = props.getVarPointer(accentKey))
        style.accent = juce::Colour::fromString(accent->toString());
    forEachField(
        style, [&](const juce::Identifier& key, auto& field) { read(props, key, field); },
        [&](const juce::Identifier& x, const juce::Identifier& y, auto& point) { readPoint(props, x, y, point); });
    return style;
}

// Replaces the whole style, so a caller changing one field has to start from the current style, as
// editKnobStyle does. Storing properties does not repaint the component.
void setKnobStyle(juce::Component& knob, const KnobStyle& style)
{
    auto& props = knob.getProperties();
    // Plain chosen explicitly is stored as text and reads back as plain, while an empty shape
    // leaves no key and reads back empty.
    if (style.shape)
        props.set(shapeKey, shapeText(*style.shape));
    else
        props.remove(shapeKey);
    if (style.accent)
        props.set(accentKey, style.accent->toString());
    else
        props.remove(accentKey);
    forEachField(
        style, [&](const juce::Identifier& key, const auto& field) { write(props, key, field); },
        [&](const juce::Identifier& x, const juce::Identifier& y, const auto& point) {
            writePoint(props, x, y, point);
        });
}

} // namespace virn::ui
