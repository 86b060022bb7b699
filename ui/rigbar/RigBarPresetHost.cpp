/*
 * Answers the preset menu's questions and hands its commands to the rig bar, which it holds by
 * reference and which therefore has to outlive it. No state is kept here: the loaded rig's
 * identity is read from the bar at the moment of the call, and the user rigs and the setlist are
 * asked of the storage functions again.
 */
#include "ui/rigbar/RigBarPresetHost.h"

#include "rig/Setlist.h"
#include "storage/PresetFiles.h"
#include "storage/UserDataStore.h"
#include "ui/rigbar/RigBar.h"

namespace virn::ui
{

RigKind RigBarPresetHost::loadedKind() const { return rigBar.kind; }
int RigBarPresetHost::loadedFactoryIndex() const { return rigBar.factoryIndex; }
juce::String RigBarPresetHost::loadedName() const { return rigBar.name; }
juce::StringArray RigBarPresetHost::userRigNames() { return listPresetNames(rigsDir(), ".virnrig"); }
std::vector<PresetFileEntry> RigBarPresetHost::userRigFiles() { return listPresetFiles(rigsDir(), ".virnrig"); }
juce::File RigBarPresetHost::loadedFile() const { return rigBar.loadedRigFile(); }
juce::File RigBarPresetHost::userRigsFolder() { return rigsDir(); }

std::vector<PresetSetlistEntry> RigBarPresetHost::readSetlist()
{
    std::vector<PresetSetlistEntry> entries;
    // Qualified, because a plain readSetlist() would find this member and call itself without end.
    // A user entry gets index -1 whatever its stored index holds.
    for (const auto& entry : virn::readSetlist())
        entries.push_back({ entry.kind, entry.kind == RigKind::factory ? entry.index : -1, entry.name });
    return entries;
}

void RigBarPresetHost::loadFactory(int index) { rigBar.loadFactory(index); }
void RigBarPresetHost::loadUser(const juce::String& name) { rigBar.loadUser(name); }
void RigBarPresetHost::loadUserFile(const juce::String& name, const juce::File& file) { rigBar.loadUser(name, file); }
void RigBarPresetHost::saveAs() { rigBar.saveAs(); }
bool RigBarPresetHost::addCurrentToSetlist() { return rigBar.addCurrentToSetlist(); }
void RigBarPresetHost::showSetlistEditor() { rigBar.showSetlistEditor(); }
void RigBarPresetHost::showManageMenu() { rigBar.showManageMenu(); }
void RigBarPresetHost::clearSetlist() { rigBar.clearSetlist(); }
void RigBarPresetHost::repaintRigBar() { rigBar.repaint(); }

void RigBarPresetHost::revealRigsFolder(const juce::File& folder)
{
    // The folder hook may be unset; the request is then dropped.
    if (rigBar.revealFolder)
        rigBar.revealFolder(folder);
}

} // namespace virn::ui
