// The rig bar in the editor's header and what the editor does for it.
#include "processor/VirnProcessor.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/SharePanel.h"
#include "ui/rigbar/RigBarPresetHost.h"
#include "ui/widgets/NameDialog.h"
#include "ui/widgets/PresetMenu.h"

namespace virn
{

void VirnEditor::buildRigBar()
{
    rigBar = std::make_unique<ui::RigBar>(processorRef.editorModel(), *this);
    rigBar->setBounds(732, 0, 396, 64);
    root->addAndMakeVisible(*rigBar);
    presetMenuHost = std::make_unique<ui::RigBarPresetHost>(*rigBar);
    presetMenu = std::make_unique<ui::PresetMenu>(*presetMenuHost);
    root->addChildComponent(*presetMenu);
    sharePanel = std::make_unique<ui::SharePanel>();
    sharePanel->setBounds(0, 0, 1280, 840);
    root->addChildComponent(*sharePanel);
    // The question box stays above the share card: a replace question may come from it.
    nameDialog->toFront(false);
}

void VirnEditor::showToast(const juce::String& text)
{
    showStatus(text);
    repaint();
}

bool VirnEditor::togglePresetMenu()
{
    if (presetMenu == nullptr || rigBar == nullptr)
        return false;
    if (presetMenu->isVisible())
    {
        presetMenu->close();
        return true;
    }
    const auto bar = rigBar->getBounds();
    presetMenu->open({ bar.getX() + 8, bar.getY() + 25, bar.getWidth() - 16, 30 }, logicalHeight);
    return true;
}

ui::NameDialog& VirnEditor::getNameDialog() { return *nameDialog; }

void VirnEditor::chooseSave(const juce::String& title, const juce::File& proposed,
                            std::function<void(const juce::File&)> onChosen)
{
    proposed.getParentDirectory().createDirectory();
    // The framework's own dialog: a desktop chooser is not always there on Linux. It lists the
    // files of the kind being saved, so that a preset file is saved among the preset files.
    const auto kind = proposed.getFileExtension();
    fileChooser =
        std::make_unique<juce::FileChooser>(title, proposed, kind.isNotEmpty() ? "*" + kind : "*.virnrig", false);
    fileChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting,
                             [onChosen = std::move(onChosen)](const juce::FileChooser& chooser) {
                                 const auto result = chooser.getResult();
                                 if (result != juce::File() && onChosen)
                                     onChosen(result);
                             });
}

} // namespace virn
