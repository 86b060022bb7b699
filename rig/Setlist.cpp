#include "rig/Setlist.h"

#include "rig/FactoryRig.h"
#include "storage/UserDataStore.h"

#include <limits>
#include <map>
#include <optional>
#include <set>

namespace virn
{

namespace
{
// The number a line starts with: blanks and a sign may come first, and a number too long for an
// int is no kind at all (0) rather than the kind it would wrap round to.
int leadingNumber(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > std::numeric_limits<int>::max())
            return 0;
    }
    return int(negative ? -value : value);
}
} // namespace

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
    // A settings file edited by hand may hold thousands of lines naming no rig; each is looked up
    // in a table made once rather than against every factory rig in turn.
    std::optional<std::map<juce::String, int>> factoryIndexOf;
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        if (int(entries.size()) >= kMaxSetlistEntries)
            break;
        const int bar = line.indexOfChar('|');
        const auto name = bar < 0 ? juce::String() : line.substring(bar + 1);
        if (name.isEmpty())
            continue;
        const auto kind = rigKindFromNumber(leadingNumber(bar < 0 ? line : line.substring(0, bar)));
        if (kind == RigKind::user)
        {
            if (userRigListed(name))
                entries.push_back({ RigKind::user, -1, name });
        }
        else if (kind == RigKind::factory)
        {
            if (!factoryIndexOf)
            {
                factoryIndexOf.emplace();
                const auto& rigs = factoryRigs();
                for (size_t i = 0; i < rigs.size(); ++i)
                    factoryIndexOf->emplace(juce::String(rigs[i].name), int(i)); // the first of a name counts
            }
            if (const auto found = factoryIndexOf->find(name); found != factoryIndexOf->end())
                entries.push_back({ RigKind::factory, found->second, name });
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
    // to list then. A name that is not found that way costs a listing, though, and a settings
    // file edited by hand may name thousands of rigs there are not: the folder is then listed
    // once, and every later name looked up in that list.
    std::optional<std::set<juce::String>> listed;
    auto entries = parseSetlist(text, [&listed](const juce::String& name) {
        if (listed)
            return listed->count(name) > 0;
        if (presetNameListed(rigsDir(), name, ".virnrig"))
            return true;
        const auto names = listPresetNames(rigsDir(), ".virnrig");
        listed.emplace(names.begin(), names.end());
        return false;
    });
    // A line names a rig, and its name loads one file: of two files that store one name, the
    // setlist holds the one the name finds, and only that one is its place.
    for (auto& entry : entries)
        if (entry.kind == RigKind::user)
            entry.file = findPresetFile(rigsDir(), entry.name, ".virnrig");
    return entries;
}

bool storeSetlist(const std::vector<SetlistEntry>& entries)
{
    // Such a name would come back as another rig or none, and its rig would not be in the setlist.
    for (const auto& entry : entries)
        if (entry.name.containsAnyOf("\r\n"))
            return false;
    return writeUiSetting("setlist", setlistText(entries));
}

juce::String setlistTextWithUserRigRenamed(const juce::String& text, const juce::String& oldName,
                                           const juce::String& newName)
{
    // The same lines the read takes apart (a line ends at a line feed, a carriage return or both),
    // so the entries it reads as the old rig are the ones changed, and nothing else moves.
    if (oldName.isEmpty() || newName.isEmpty() || newName.containsAnyOf("\r\n"))
        return text;
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8() + 1);
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        const auto start = p;
        while (!p.isEmpty() && *p != '\r' && *p != '\n')
            ++p;
        const juce::String line(start, p);
        const int bar = line.indexOfChar('|');
        const bool renamed = bar >= 0 && line.substring(bar + 1) == oldName
                             && rigKindFromNumber(leadingNumber(line.substring(0, bar))) == RigKind::user;
        out << (renamed ? line.substring(0, bar + 1) + newName : line);
        if (*p == '\r')
        {
            out << "\r";
            ++p;
        }
        if (*p == '\n')
        {
            out << "\n";
            ++p;
        }
    }
    return out;
}

bool renameUserRigInSetlist(const juce::String& oldName, const juce::String& newName)
{
    const auto text = readUiSetting("setlist").toString();
    const auto renamed = setlistTextWithUserRigRenamed(text, oldName, newName);
    return renamed == text || writeUiSetting("setlist", renamed);
}

} // namespace virn
