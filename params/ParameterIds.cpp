/*
 * Joins prefix, 1-based number and field into parameter IDs, with an exception for the five older
 * fields of cab B's first microphone.
 */
#include "params/ParameterIds.h"

namespace virn
{

namespace
{
juce::String numbered(const char* prefix, int index, const juce::String& field)
{
    // Prefix "mic", index 1 and field "EqQ" give mic2EqQ; an empty field leaves just prefix and
    // number, such as eq3 for band 2.
    return juce::String(prefix) + juce::String(index + 1) + field;
}

bool isCabBMic1LegacyField(const juce::String& field)
{
    // Exact, case-sensitive: these five were single parameters before cab B had two mics.
    return field == "Voice" || field == "Pos" || field == "Dist" || field == "Angle" || field == "IrOn";
}
} // namespace

juce::String pcapParamId(int slot, const juce::String& field) { return numbered("pcap", slot, field); }
juce::String micParamId(int mic, const juce::String& field) { return numbered("mic", mic, field); }

juce::String cabBMicParamId(int mic, const juce::String& field)
{
    // "Pos" on microphone 0 gives cabBPos, while "Level" falls through to cabBm1Level and so stays
    // apart from the cabinet's own cabBLevel.
    if (mic == 0 && isCabBMic1LegacyField(field))
        return "cabB" + field;
    return numbered("cabBm", mic, field);
}

juce::String cabMicParamId(int cabinet, int mic, const juce::String& field)
{
    return cabinet == 1 ? cabBMicParamId(mic, field) : micParamId(mic, field);
}

juce::String eqParamId(int band) { return numbered("eq", band, {}); }
juce::String voiceParamId(int voice, const juce::String& field) { return numbered("v", voice, field); }
juce::String qbEqParamId(int band) { return numbered("qbEq", band, {}); }

} // namespace virn
