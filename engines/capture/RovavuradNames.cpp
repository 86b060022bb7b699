#include "engines/capture/RovavuradNames.h"

#include <cmath>

namespace virn
{

int rovavuradGainSlotForTag(const juce::String& rawTag)
{
    auto tag = rawTag.toLowerCase();
    if (tag.startsWithChar('g'))
        tag = tag.substring(1);
    if (tag.endsWithChar('%'))
        tag = tag.dropLastCharacters(1);
    if (tag == "010" || tag == "10")
        return 0;
    if (tag == "preset" || tag == "pre" || tag == "sweet")
        return 1;
    if (tag == "025" || tag == "25")
        return 2;
    if (tag == "050" || tag == "50")
        return 3;
    if (tag == "075" || tag == "75")
        return 4;
    if (tag == "100")
        return 5;
    return -1;
}

bool parseRovavuradModelName(const juce::String& name, int& channel, int& gainSlot)
{
    channel = gainSlot = -1;
    const int cut = std::max(name.lastIndexOfChar('/'), name.lastIndexOfChar('\\'));
    auto stem = name.substring(cut + 1);
    if (stem.containsChar('.'))
        stem = stem.upToLastOccurrenceOf(".", false, false);
    stem = stem.toLowerCase().replaceCharacters("- .", "___");
    while (stem.contains("__"))
        stem = stem.replace("__", "_");
    if (stem.startsWith("rovavurad_"))
        stem = stem.substring(10);

    struct Token
    {
        const char* text;
        int channel;
    };
    static const Token tokens[] = {
        { "clean1", 0 }, { "clean_1", 0 }, { "clean2", 1 }, { "clean_2", 1 }, { "crunch", 2 },
        { "blast1", 3 }, { "blast_1", 3 }, { "blast2", 4 }, { "blast_2", 4 },
    };
    for (const auto& t : tokens)
    {
        const juce::String token(t.text);
        if (!stem.startsWith(token))
            continue;
        auto rest = stem.substring(token.length());
        if (rest.isNotEmpty() && !rest.startsWithChar('_'))
            continue;
        rest = rest.trimCharactersAtStart("_");
        const int slot = rest.isEmpty() ? 1 : rovavuradGainSlotForTag(rest);
        if (slot < 0)
            return false;
        channel = t.channel;
        gainSlot = slot;
        return true;
    }
    return false;
}

void applyRovavuradLevelMeta(float (&levels)[5][6], const juce::var& json, int channel, juce::StringArray* refused)
{
    auto* object = json.getDynamicObject();
    if (channel < 0 || channel > 4 || object == nullptr)
        return;
    for (const auto& property : object->getProperties())
    {
        const int slot = rovavuradGainSlotForTag(property.name.toString());
        if (slot < 0 || !(property.value.isDouble() || property.value.isInt() || property.value.isInt64()))
            continue;
        // A user's file could otherwise ask for a +400 dB trim.
        const double value = double(property.value);
        if (!std::isfinite(value) || std::abs(value) > rovavuradMaxLevelTrimDb)
        {
            levels[channel][slot] = 0.0f;
            if (refused != nullptr)
                refused->add(property.name.toString());
            continue;
        }
        levels[channel][slot] = -float(value);
    }
}

} // namespace virn
