#include "storage/UserDataStore.h"
#include "ui/editor/UiSettings.h"
#include "ui/rigbar/RigBar.h"

namespace virn::ui
{

namespace
{
// The list on the screen is read back from the file, so a write the disk refused would only show
// as nothing happening: the player is told, in the words of the bar's other settings failures.
void sayNotStored(RigBar::Host& host) { host.showToast(ui::settingsNotWrittenText()); }

bool storeOrSay(RigBar::Host& host, const std::vector<SetlistEntry>& entries)
{
    const bool stored = storeSetlist(entries);
    if (!stored)
        sayNotStored(host);
    return stored;
}
} // namespace

bool RigBar::addCurrentToSetlist()
{
    auto entries = readSetlist();
    if (kind == RigKind::none || int(entries.size()) >= kMaxSetlistEntries || findCurrentInSetlist(entries) >= 0)
        return false;
    // A line names a rig, and the name brings back the file it finds: a rig read from another
    // file that stores the same name would come back as that other rig.
    if (kind == RigKind::user && rigFile != juce::File() && rigFile != findPresetFile(rigsDir(), name, ".virnrig"))
    {
        host.showToast("Another rig is called \"" + name
                       + "\" too: give this one a name of its own to put it in the setlist");
        return false;
    }
    entries.push_back({ kind, kind == RigKind::factory ? factoryIndex : -1, name });
    const bool stored = storeOrSay(host, entries);
    repaint();
    return stored;
}

void RigBar::moveSetlistEntry(int index, int delta)
{
    auto entries = readSetlist();
    const int n = int(entries.size());
    if (index < 0 || index >= n || index + delta < 0 || index + delta >= n)
        return;
    std::swap(entries[size_t(index)], entries[size_t(index + delta)]);
    storeOrSay(host, entries);
    repaint();
}

void RigBar::removeSetlistEntry(int index)
{
    auto entries = readSetlist();
    if (index < 0 || index >= int(entries.size()))
        return;
    entries.erase(entries.begin() + index);
    storeOrSay(host, entries);
    repaint();
}

bool RigBar::clearSetlist()
{
    // Said here, for every road to it: the preset menu's item has no line of its own to say it.
    const bool cleared = writeUiSetting("setlist", juce::String());
    if (!cleared)
        sayNotStored(host);
    repaint();
    return cleared;
}

} // namespace virn::ui
