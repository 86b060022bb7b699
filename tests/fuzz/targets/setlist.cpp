// A stored setlist text (ui-settings.json's "setlist", edited by hand too): at most six
// entries, each a factory rig of the table or a user rig there is; and a user rig renamed in it
// keeps exactly its places, every other entry as it was.
#include "rig/Setlist.h"
#include "fuzz/FuzzHarness.h"
#include "rig/FactoryRig.h"

const char* const virnFuzzName = "setlist";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    const auto text = virn::fuzz::textOf(data, size);
    const juce::StringArray users { "My Rig", "Lead", "Clean (imported)" };
    const auto entries = virn::parseSetlist(text, users);
    require(int(entries.size()) <= virn::kMaxSetlistEntries, "more than six entries");
    const auto& table = virn::factoryRigs();
    for (const auto& entry : entries)
    {
        if (entry.index >= 0)
            require(entry.index < int(table.size()), "a factory index beyond the table");
        else
            require(users.contains(entry.name), "a user rig that is not there: " + entry.name);
    }
    require(virn::parseSetlist(virn::setlistText(entries), users) == entries, "the stored text reads back otherwise");

    // A name the text never holds, so that only the renamed lines can name it afterwards.
    const juce::String oldName = "My Rig", newName = "My Rig (renamed)";
    if (text.contains(newName))
        return;
    auto renamedUsers = users;
    renamedUsers.set(renamedUsers.indexOf(oldName), newName);
    auto expected = entries;
    for (auto& entry : expected)
        if (entry.index < 0 && entry.name == oldName)
            entry.name = newName;
    const auto renamed = virn::setlistTextWithUserRigRenamed(text, oldName, newName);
    require(virn::parseSetlist(renamed, renamedUsers) == expected, "a renamed rig moved or another entry changed");
    require(virn::setlistTextWithUserRigRenamed(renamed, newName, oldName) == text,
            "renaming back does not give the stored text");
}
