/*
 * Guesses a speaker code from an IR's name by keyword search, and turns codes back into display
 * text. A name can yield a single speaker, a bass cabinet, an unknown marker or two speakers
 * packed into one number, and the label function unpacks that same number.
 */
#include "engines/cab/SpeakerRecognition.h"

#include "engines/cab/SpeakerTable.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace virn
{

namespace
{
// Speaker 8's display name and the one IR collection known to be greenback-loaded
// (the G12M is the greenback's model designation).
constexpr const char* speaker8Keyword = "G12K-100";
constexpr const char* greenbackCollectionKeyword = "G12M";

juce::String tableName(int code)
{
    if (code < 0 || code >= numSpeakers)
        return {};
    return juce::String::fromUTF8(speakerTable()[(size_t)code].name);
}
} // namespace

int stockSpeakerForName(const juce::String& name)
{
    const juce::String upper = name.toUpperCase();
    // Bass keywords are tested first and win over any speaker keyword in the same name.
    for (const char* bass : { "B4X10", "BASS", "8X10", "BP102" })
        if (upper.contains(bass))
            return speakerBassCab;
    if (upper.contains(speaker8Keyword))
        return 8;
    if (upper.contains("GREENBACK") || upper.contains(greenbackCollectionKeyword))
        return 0;

    std::vector<std::pair<int, int>> found; // (position, code)
    for (const auto& [keyword, code] :
         { std::pair<const char*, int> { "ROCKDRIVER", 10 }, { "DV-77", 9 }, { "V30", 1 } })
    {
        const int at = upper.indexOf(keyword);
        if (at >= 0)
            found.emplace_back(at, code);
    }
    // Sorting by position puts the speaker named first in front, whatever the order of the keyword
    // list.
    std::sort(found.begin(), found.end());
    // RECTO counts only when no speaker keyword matched.
    if (found.empty())
        return upper.contains("RECTO") ? 1 : speakerUnknown;
    if (found.size() == 1)
        return found.front().second;
    // The second code has to stay below 32 to unpack again. "V30 ROCKDRIVER" gives the base plus
    // 32 * 1 + 10 = 42; a third match is ignored.
    return speakerPairBase + 32 * found[0].second + found[1].second;
}

juce::String speakerLabel(int code)
{
    if (code == speakerBassCab)
        return "BASS CAB";
    if (code < 0)
        return "UNKNOWN";
    if (code < numSpeakers)
        return tableName(code);
    // Codes between the table's end and the pair base name nothing and get an empty label.
    if (code < speakerPairBase)
        return {};
    return tableName(speakerPairFirst(code)) + " + " + tableName(speakerPairSecond(code));
}

} // namespace virn
