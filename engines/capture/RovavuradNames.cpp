/*
 * Turns model file names, resource names and level-file keys into channel and level numbers. A
 * name is first normalised, then matched against the keyword table, and the remainder is read as a
 * level tag. The resource scan and the level-file reader both go through that same parser, so a
 * change to its rules affects all three uses.
 */
#include "engines/capture/RovavuradNames.h"

#include "storage/EmbeddedResourceTable.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{

struct Keyword
{
    const char* text;
    int channel;
};

// Searched in this order: the longer and more specific words come before the words they start
// with, so "highgain2" is never read as "highgain".
const Keyword keywords[] = {
    { "highgain2", 4 }, { "highgain1", 3 }, { "highgain", 3 }, { "blast2", 4 }, { "blast1", 3 }, { "blast", 3 },
    { "hot2", 4 },      { "hot1", 3 },      { "clean2", 1 },   { "clean1", 0 }, { "clean", 0 },  { "crunch2", 2 },
    { "crunch1", 2 },   { "crunch", 2 },    { "vexor", 4 },    { "chunk", 4 },
};

// Lower case, separators made "_", runs of "_" made one, none at either end.
juce::String normalisedStem(const juce::String& name)
{
    // With neither separator present both searches give -1, so the substring starts at 0 and keeps
    // the whole name.
    auto text = name.substring(std::max(name.lastIndexOfChar('/'), name.lastIndexOfChar('\\')) + 1);
    if (const int dot = text.lastIndexOfChar('.'); dot >= 0)
        text = text.substring(0, dot);
    text = text.toLowerCase().replaceCharacters("- .", "___");
    // One pass is not enough for longer runs: "___" becomes "__" first and "_" only on the next
    // round.
    while (text.contains("__"))
        text = text.replace("__", "_");
    return text.trimCharactersAtStart("_").trimCharactersAtEnd("_");
}

} // namespace

int parseRovavuradLevel(const juce::String& rawTag)
{
    auto tag = rawTag.trim();
    // Drops one leading "g", so "gpre" and "pre" reach the table as the same text.
    if (tag.startsWithChar('g'))
        tag = tag.substring(1);
    tag = tag.trimCharactersAtEnd("%");
    struct Tag
    {
        const char* text;
        int level;
    };
    static const Tag tags[] = {
        { "010", 0 }, { "10", 0 },  { "preset", 1 }, { "pre", 1 }, { "sweet", 1 }, { "025", 2 },
        { "25", 2 },  { "050", 3 }, { "50", 3 },     { "075", 4 }, { "75", 4 },    { "100", 5 }
    };
    for (const auto& t : tags)
        if (tag == t.text)
            return t.level;
    return -1;
}

bool parseRovavuradModelName(const juce::String& name, int& channel, int& level)
{
    channel = level = -1;
    auto text = normalisedStem(name);
    if (text.isEmpty())
        return false;
    if (text.startsWith("rovavurad_"))
        text = text.substring(10);

    for (const auto& k : keywords)
    {
        // The word must be the whole text or be followed by "_", so "cleaner" does not match
        // "clean".
        const juce::String word(k.text);
        juce::String levelPart;
        if (text == word)
            levelPart = {};
        else if (text.startsWith(word + "_"))
            levelPart = text.substring(word.length() + 1);
        else
            continue;

        int found = levelPart.isEmpty() ? 1 : parseRovavuradLevel(levelPart);
        // Extra text after the level is tolerated: "g050_v2" is no tag as a whole, but its first
        // part "g050" gives level 3.
        if (found < 0 && levelPart.containsChar('_'))
            found = parseRovavuradLevel(levelPart.upToFirstOccurrenceOf("_", false, false));
        // A known channel word with an unreadable level ends the search, with both outputs still
        // -1.
        if (found < 0)
            return false;
        channel = k.channel;
        level = found;
        return true;
    }
    return false;
}

unsigned scanRovavuradModelNames(const juce::StringArray& resourceNames)
{
    unsigned masks[5] {};
    for (const auto& resource : resourceNames)
    {
        if (!resource.startsWith("rovavurad_") || !resource.endsWith("_nam"))
            continue;
        int channel = -1, level = -1;
        if (!parseRovavuradModelName(resource.dropLastCharacters(4), channel, level))
            continue;
        // The preset level adds no bit, and the five others add up to 31, the value a complete
        // channel must reach. "rovavurad_crunch_g050_nam" is channel 2, level 3, and sets bit
        // value 4.
        static constexpr unsigned bitOfLevel[6] { 1, 0, 2, 4, 8, 16 };
        masks[channel] |= bitOfLevel[level];
    }
    unsigned complete = 0;
    for (int c = 0; c < 5; ++c)
        if (masks[c] == 31)
            complete |= 1u << c;
    return complete;
}

unsigned scanEmbeddedRovavuradModels()
{
    juce::StringArray names;
    for (const auto* r = embeddedResources; r->name != nullptr; ++r)
        names.add(r->name);
    return scanRovavuradModelNames(names);
}

bool rovavuradModelsEmbedded(int channel)
{
    // The static is initialised on the first call, even when several threads arrive together;
    // later calls only test a bit.
    static const unsigned mask = scanEmbeddedRovavuradModels();
    return channel >= 0 && channel < 5 && (mask & (1u << channel)) != 0;
}

void applyRovavuradLevelMeta(float (&levelTrimDb)[5][6], const juce::var& meta, int channel, juce::StringArray* refused)
{
    auto* object = meta.getDynamicObject();
    if (channel < 0 || channel > 4 || object == nullptr)
        return;
    for (const auto& property : object->getProperties())
    {
        // The model-name parser reads the key's level tag; the channel word only carries it.
        int ignored = -1, level = -1;
        // The key "g025" is parsed as "blast1_g025" and gives level 2. A key without a readable
        // level is skipped without being reported as refused.
        if (!parseRovavuradModelName("blast1_" + property.name.toString(), ignored, level))
            continue;
        const auto& value = property.value;
        const bool number = value.isDouble() || value.isInt() || value.isInt64();
        const double db = number ? double(value) : 0.0;
        // A user's file could otherwise ask for a +400 dB trim.
        if (!number || !std::isfinite(db) || std::abs(db) > rovavuradMaxLevelTrimDb)
        {
            levelTrimDb[channel][level] = 0.0f;
            if (refused != nullptr)
                refused->add(property.name.toString());
            continue;
        }
        // A file value of 3.5 is stored as a trim of -3.5 dB. Levels the file does not mention
        // keep what the table held before.
        levelTrimDb[channel][level] = -float(db);
    }
}

} // namespace virn
