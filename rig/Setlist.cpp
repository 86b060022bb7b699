#include "rig/Setlist.h"

#include "rig/FactoryRig.h"
#include "storage/UserDataStore.h"

namespace virn
{

std::vector<SetlistEntry> parseSetlist(const juce::String& text, const juce::StringArray& userRigNames)
{
    return parseSetlist(text, [&userRigNames](const juce::String& name) { return userRigNames.contains(name, false); });
}

std::vector<SetlistEntry> parseSetlist(const juce::String& text,
                                       const std::function<bool(const juce::String&)>& userRigListed)
{
    std::vector<SetlistEntry> entries;
    if (text.isEmpty())
        return entries;
    const auto& rigs = factoryRigs();
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        if (int(entries.size()) >= kMaxSetlistEntries)
            break;
        const int bar = line.indexOfChar('|');
        const auto name = bar < 0 ? juce::String() : line.substring(bar + 1);
        if (name.isEmpty())
            continue;
        const auto kind = rigKindFromNumber((bar < 0 ? line : line.substring(0, bar)).getIntValue());
        if (kind == RigKind::user)
        {
            if (userRigListed(name))
                entries.push_back({ RigKind::user, -1, name });
        }
        else if (kind == RigKind::factory)
        {
            for (size_t i = 0; i < rigs.size(); ++i)
                if (name == juce::String(rigs[i].name))
                {
                    entries.push_back({ RigKind::factory, int(i), name });
                    break;
                }
        }
    }
    return entries;
}

juce::String setlistText(const std::vector<SetlistEntry>& entries)
{
    juce::StringArray lines;
    for (size_t i = 0; i < entries.size() && int(i) < kMaxSetlistEntries; ++i)
        lines.add(juce::String(rigKindNumber(entries[i].kind)) + "|" + entries[i].name);
    return lines.joinIntoString("\n");
}

std::vector<SetlistEntry> readSetlist()
{
    const auto text = readUiSetting("setlist").toString();
    if (text.isEmpty())
        return {};
    // Six names are looked up one by one rather than in the list of every rig: the rig bar's badge
    // reads the setlist when it first paints, and a library of thousands took most of a second
    // to list then.
    return parseSetlist(text, [](const juce::String& name) { return presetNameListed(rigsDir(), name, ".virnrig"); });
}

bool storeSetlist(const std::vector<SetlistEntry>& entries)
{
    // Such a name would come back as another rig or none, and its rig would not be in the setlist.
    for (const auto& entry : entries)
        if (entry.name.containsAnyOf("\r\n"))
            return false;
    return writeUiSetting("setlist", setlistText(entries));
}

} // namespace virn
