// A knob's style lives in the component's own properties, so that it goes with the component and
// MIDI learn's "pid" beside it; these names are the only place that knows the keys.
#include "ui/look/KnobStyle.h"

#include <type_traits>

namespace virn::ui
{

namespace
{
const juce::Identifier shapeKey { "style" }, accentKey { "accent" }, unlitKey { "unlit" }, bipolarKey { "bipolar" },
    spriteKey { "sprite" }, knurlKey { "knurl" }, centreXKey { "cOffX" }, centreYKey { "cOffY" }, skirtKey { "skirt" },
    capRadiusKey { "capR" }, capScaleKey { "capScale" }, ringPadKey { "ringPad" }, ringThicknessKey { "ringTh" },
    ringRadiusKey { "ringR" }, ringXKey { "ringOffX" }, ringYKey { "ringOffY" }, glowScaleKey { "glowScale" },
    viewKey { "knobPov" }, davodoMountKey { "davodoMount" }, hardwareKey { "hw" }, whiteStripKey { "whiteStrip" },
    vegaStripKey { "vegaStrip" }, betel46Key { "betel46" }, cycKnobKey { "cycKnob" }, blackKnobKey { "blackKnob" },
    thumbRadiusKey { "thumbR" }, singularityKnobKey { "singWhich" }, singularityScaleKey { "singScale" };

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

KnobShape shapeFromText(const juce::String& text)
{
    for (const auto shape : { KnobShape::arc, KnobShape::amp, KnobShape::bxKnob, KnobShape::bxFader })
        if (text == shapeText(shape))
            return shape;
    return KnobShape::plain;
}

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

template <typename T> void write(juce::NamedValueSet& to, const juce::Identifier& key, const std::optional<T>& field)
{
    if (field.has_value())
        to.set(key, *field);
    else
        to.remove(key);
}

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
    write(to, xKey, field ? std::optional<double>(field->x) : std::nullopt);
    write(to, yKey, field ? std::optional<double>(field->y) : std::nullopt);
}
} // namespace

KnobStyle knobStyle(const juce::Component& knob)
{
    const auto& props = knob.getProperties();
    KnobStyle style;
    if (const auto* shape = props.getVarPointer(shapeKey))
        style.shape = shapeFromText(shape->toString());
    if (const auto* accent = props.getVarPointer(accentKey))
        style.accent = juce::Colour::fromString(accent->toString());
    read(props, unlitKey, style.unlit);
    read(props, bipolarKey, style.bipolar);
    read(props, spriteKey, style.sprite);
    read(props, knurlKey, style.knurl);
    readPoint(props, centreXKey, centreYKey, style.centre);
    read(props, skirtKey, style.skirt);
    read(props, capRadiusKey, style.capRadius);
    read(props, capScaleKey, style.capScale);
    read(props, ringPadKey, style.ringPad);
    read(props, ringThicknessKey, style.ringThickness);
    read(props, ringRadiusKey, style.ringRadius);
    readPoint(props, ringXKey, ringYKey, style.ringCentre);
    read(props, glowScaleKey, style.glowScale);
    read(props, viewKey, style.view);
    read(props, davodoMountKey, style.davodoMount);
    read(props, hardwareKey, style.hardware);
    read(props, whiteStripKey, style.whiteStrip);
    read(props, vegaStripKey, style.vegaStrip);
    read(props, betel46Key, style.betel46);
    read(props, cycKnobKey, style.cycKnob);
    read(props, blackKnobKey, style.blackKnob);
    read(props, thumbRadiusKey, style.thumbRadius);
    read(props, singularityKnobKey, style.singularityKnob);
    read(props, singularityScaleKey, style.singularityScale);
    return style;
}

void setKnobStyle(juce::Component& knob, const KnobStyle& style)
{
    auto& props = knob.getProperties();
    if (style.shape)
        props.set(shapeKey, shapeText(*style.shape));
    else
        props.remove(shapeKey);
    if (style.accent)
        props.set(accentKey, style.accent->toString());
    else
        props.remove(accentKey);
    write(props, unlitKey, style.unlit);
    write(props, bipolarKey, style.bipolar);
    write(props, spriteKey, style.sprite);
    write(props, knurlKey, style.knurl);
    writePoint(props, centreXKey, centreYKey, style.centre);
    write(props, skirtKey, style.skirt);
    write(props, capRadiusKey, style.capRadius);
    write(props, capScaleKey, style.capScale);
    write(props, ringPadKey, style.ringPad);
    write(props, ringThicknessKey, style.ringThickness);
    write(props, ringRadiusKey, style.ringRadius);
    writePoint(props, ringXKey, ringYKey, style.ringCentre);
    write(props, glowScaleKey, style.glowScale);
    write(props, viewKey, style.view);
    write(props, davodoMountKey, style.davodoMount);
    write(props, hardwareKey, style.hardware);
    write(props, whiteStripKey, style.whiteStrip);
    write(props, vegaStripKey, style.vegaStrip);
    write(props, betel46Key, style.betel46);
    write(props, cycKnobKey, style.cycKnob);
    write(props, blackKnobKey, style.blackKnob);
    write(props, thumbRadiusKey, style.thumbRadius);
    write(props, singularityKnobKey, style.singularityKnob);
    write(props, singularityScaleKey, style.singularityScale);
}

} // namespace virn::ui
