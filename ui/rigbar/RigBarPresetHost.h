#pragma once

#include "ui/widgets/PresetMenu.h"

namespace virn::ui
{
class RigBar;

// The preset menu's view of the rig bar: the loaded rig's identity, the user rigs and the
// setlist as the rig library stores them, and the bar's own actions, so that a rig chosen in
// the menu takes the same road (and leaves the same identity) as one chosen on the bar.
// Message thread, every member.
class RigBarPresetHost : public PresetMenuHost
{
public:
    explicit RigBarPresetHost(RigBar& bar) : rigBar(bar) {}

    RigKind loadedKind() const override;
    int loadedFactoryIndex() const override;
    juce::String loadedName() const override;
    juce::StringArray userRigNames() override;
    std::vector<PresetFileEntry> userRigFiles() override;
    juce::File loadedFile() const override;
    void loadUserFile(const juce::String& name, const juce::File& file) override;
    juce::File userRigsFolder() override;
    std::vector<PresetSetlistEntry> readSetlist() override;
    void loadFactory(int index) override;
    void loadUser(const juce::String& name) override;
    void saveAs() override;
    bool addCurrentToSetlist() override;
    void showSetlistEditor() override;
    void showManageMenu() override;
    void clearSetlist() override;
    void repaintRigBar() override;
    void revealRigsFolder(const juce::File& folder) override;

    RigBar& rigBar;
};

} // namespace virn::ui
