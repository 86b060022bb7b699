// The rig bar in the editor's header and what the editor does for it.
#include "processor/VirnProcessor.h"
#include "ui/NameDialog.h"
#include "ui/SharePanel.h"
#include "ui/VirnEditor.h"

namespace virn
{

void VirnEditor::buildRigBar()
{
    rigBar = std::make_unique<ui::RigBar>(processorRef, *this);
    rigBar->setBounds(732, 0, 396, 64);
    root->addAndMakeVisible(*rigBar);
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

ui::NameDialog& VirnEditor::getNameDialog() { return *nameDialog; }

void VirnEditor::chooseSave(const juce::String& title, const juce::File& proposed,
                            std::function<void(const juce::File&)> onChosen)
{
    proposed.getParentDirectory().createDirectory();
    // The framework's own dialog: a desktop chooser is not always there on Linux.
    fileChooser = std::make_unique<juce::FileChooser>(title, proposed, "*.virnrig", false);
    fileChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting,
                             [onChosen = std::move(onChosen)](const juce::FileChooser& chooser) {
                                 const auto result = chooser.getResult();
                                 if (result != juce::File() && onChosen)
                                     onChosen(result);
                             });
}

} // namespace virn
