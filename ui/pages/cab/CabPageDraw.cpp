/*
 * Fixed lookups that hold no page state: mic 0 gets green and any other index amber, while a voice
 * is range-checked before it indexes the table.
 */
#include "ui/pages/cab/CabPageDraw.h"

namespace virn::ui
{

juce::Colour micColour(int mic) { return juce::Colour(mic == 0 ? 0xff4cd964 : 0xffe8a33a); }

juce::String micVoiceName(int voice)
{
    static const char* const names[9] = { "DYNAMIC 57", "RIBBON 160", "DYN",       "CONDENSER 414", "DYNAMIC 7B",
                                          "RIBBON 121", "DYNAMIC 20", "CONDENSER", "DYNAMIC 30" };
    return voice >= 0 && voice < 9 ? juce::String(names[voice]) : juce::String();
}

} // namespace virn::ui
