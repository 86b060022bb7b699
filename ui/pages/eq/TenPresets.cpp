/*
 * Holds the factory TEN settings and turns the live parameters into a comparison text or a preset
 * tree, and a tree back into parameter values. One static ID list drives all three routes, so a
 * parameter is keyed, saved and loaded under the same ID. Trees carry normalised values from 0 to
 * 1 while the key carries plain parameter values, so the two can't be compared with each other.
 */
#include "ui/pages/eq/TenPresets.h"

#include <cmath>
#include <optional>

namespace virn::ui
{

namespace
{
// A stored value as a finite number: a number, or a text that is one number and nothing else.
std::optional<double> presetNumber(const juce::var& value)
{
    double v = 0.0;
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        v = static_cast<double>(value);
    else if (value.isString())
    {
        // The character test turns away words such as "loud" and lists such as "0.5, 0.7" before
        // the lenient conversion, which would read the first as 0 and the second as 0.5.
        const auto text = value.toString().trim();
        if (text.isEmpty() || !text.containsOnly("0123456789+-.eE"))
            return std::nullopt;
        v = text.getDoubleValue();
    }
    else
        return std::nullopt;
    // NaN has to stop here: juce::jlimit compares with < alone, so NaN would pass through the
    // clamp in applyTenPresetTree unchanged.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}
} // namespace

// The masks count bands from bit 0: (1u << 7) | (1u << 8) marks bands 8 and 9. A filter's
// frequency is given even when its switch is false, as in FLAT.
const TenFactoryPreset tenFactoryPresets[numTenFactoryPresets] = {
    { "FLAT", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0, -24, false, 80, false, 9000 },
    { "METAL TIGHTEN", { 0, -2, -3, -2, 0, 1.5f, 2, -3, -4, 0 }, (1u << 7) | (1u << 8), -24, true, 90, true, 9000 },
    { "DJENT CLARITY", { 1, -3, -4, -3, 1, 3, 1.5f, -2, -3, 0 }, 1u << 7, -24, true, 100, true, 8500 },
    { "SMOOTH LEAD", { 0, 0, -2, 0, 2, 2.5f, 1, -3, -4, -2 }, (1u << 7) | (1u << 8), -26, true, 80, true, 7500 },
    { "PALM MUTE TIGHT", { -1, -3, -2, 0, 0, 0, 0, 0, 0, 0 }, (1u << 1) | (1u << 2), -20, true, 110, false, 9000 },
    { "TAME THE FIZZ", { 0, 0, 0, 0, 0, 0, 0, -3, -6, -2 }, (1u << 7) | (1u << 8), -30, false, 80, true, 9000 },
    { "MIX CUT", { 0, -3, -4, -2, 0, 2.5f, 1.5f, 0, -3, 0 }, 0, -24, true, 120, true, 7000 },
    { "SCOOPED 80s", { 0, 2, -1, -4, -5, -3, 1, 0, 1, 2 }, 0, -24, false, 80, false, 9000 },
    { "BLUES MID PUSH", { 0, 0, -1, 0, 3, 2, 0, -1, -2, 0 }, 0, -24, true, 70, false, 9000 },
    { "CLEAN SPARKLE", { 0, 0, -2, -1.5f, 0, 0, 1.5f, 0, 2, 4 }, 0, -24, true, 70, false, 9000 },
    { "OPEN TOP", { 0, 0, -1, 0, 0, 0, 1, 0, 1, 3 }, 0, -24, false, 80, false, 9000 },
    { "WARM JAZZ", { 1, 1.5f, -1, 0, 0, 0, -2, -3, -6, 0 }, 0, -24, true, 60, true, 5000 },
};

const juce::StringArray& tenParameterIds()
{
    static const juce::StringArray ids = [] {
        juce::StringArray list { "teqOn",  "teqMode",  "teqShelfLo", "teqShelfHi", "teqHpfOn",
                                 "teqHpf", "teqLpfOn", "teqLpf",     "teqOut" };
        // Nine shared IDs plus 10 bands of 5 fields make 59. The order runs band by band: teqG1,
        // teqF1, teqQ1, teqDyn1, teqThr1, then teqG2.
        for (int n = 1; n <= 10; ++n)
            for (const char* field : { "G", "F", "Q", "Dyn", "Thr" })
                list.add("teq" + juce::String(field) + juce::String(n));
        return list;
    }();
    return ids;
}

juce::String tenStateKey(juce::AudioProcessorValueTreeState& parameters)
{
    juce::String key;
    key.preallocateBytes(59 * 20);
    for (const auto& id : tenParameterIds())
    {
        const auto* raw = parameters.getRawParameterValue(id);
        key << id << ":" << juce::String(raw != nullptr ? raw->load() : 0.0f, 4) << ";";
    }
    return key;
}

juce::ValueTree makeTenPresetTree(juce::AudioProcessorValueTreeState& parameters, const juce::String& name)
{
    juce::ValueTree tree("VIRN_PRESET");
    tree.setProperty("name", name, nullptr);
    tree.setProperty("module", "VirnTen", nullptr);
    tree.setProperty("format", 1, nullptr);
    // An ID without a parameter gets no property, and loading such a tree leaves that parameter as
    // it was.
    for (const auto& id : tenParameterIds())
        if (auto* parameter = parameters.getParameter(id))
            tree.setProperty(id, parameter->getValue(), nullptr);
    return tree;
}

bool applyTenPresetTree(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree)
{
    if (!tree.hasType("VIRN_PRESET"))
        return false;
    for (const auto& id : tenParameterIds())
    {
        auto* parameter = parameters.getParameter(id);
        if (parameter == nullptr || !tree.hasProperty(id))
            continue;
        // A hand-edited file could hold "nan", a word or a list where the number belongs; such a
        // value is skipped, not played as the bottom of the range.
        const auto v = presetNumber(tree.getProperty(id));
        if (!v)
            continue;
        // The host expects a begin and end around a change, so that it can record it as one
        // automation edit.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(static_cast<float>(juce::jlimit(0.0, 1.0, *v)));
        parameter->endChangeGesture();
    }
    return true;
}

} // namespace virn::ui
