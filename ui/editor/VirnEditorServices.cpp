/*
 * Gives the rest of the editor its file chooser, status message, text and yes/no questions, and
 * the loading of factory rigs. A rig is looked up by amp type or by name and loaded through the
 * rig bar if there is one. loadFactoryRig works asynchronously, and finishFactoryRigLoad then
 * resets the bar's edited mark and reports the outcome.
 */
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "storage/CreditText.h"
#include "ui/editor/VirnEditor.h"
#include "ui/widgets/NameDialog.h"

namespace virn
{

void VirnEditor::chooseFile(const juce::String& title, const juce::String& patterns,
                            std::function<void(const juce::File&)> onChosen)
{
    juce::File start(lastChooserFolder);
    // A remembered folder that no longer exists is replaced by the home folder.
    if (lastChooserFolder.isEmpty() || !start.isDirectory())
    {
        start = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
        lastChooserFolder = start.getFullPathName();
    }
    // The framework's own dialog: a desktop chooser is not always there on Linux.
    fileChooser = std::make_unique<juce::FileChooser>(title, start, patterns, false);
    // The call returns while the dialog is still open, so the chooser is kept in a member; a local
    // one would be destroyed at once and take the dialog with it.
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [this, onChosen = std::move(onChosen)](const juce::FileChooser& chooser) {
                                 const auto result = chooser.getResult();
                                 // Cancelling gives an empty file, which ends here too: the folder
                                 // is not remembered and onChosen is not called.
                                 if (!result.existsAsFile())
                                     return;
                                 lastChooserFolder = result.getParentDirectory().getFullPathName();
                                 if (onChosen)
                                     onChosen(result);
                             });
}

void VirnEditor::showStatus(const juce::String& text)
{
    statusText = text;
    // paintOverChildren compares this time with the same millisecond counter, so both must use the
    // same clock.
    statusUntilMs = juce::Time::getMillisecondCounterHiRes() + ui::statusDurationMs(text);
    root->repaint();
}

void VirnEditor::askText(const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                         const juce::String& buttonText, std::function<void(const juce::String&)> onOk)
{
    nameDialog->ask(title, prompt, initialText, true, buttonText, false, std::move(onOk));
}

void VirnEditor::confirm(const juce::String& title, const juce::String& message, const juce::String& buttonText,
                         std::function<void()> onYes)
{
    // The dialog passes a text to its callback; a yes/no question has none to use, so the wrapper
    // drops it.
    nameDialog->ask(title, message, {}, false, buttonText, true, [onYes = std::move(onYes)](const juce::String&) {
        if (onYes)
            onYes();
    });
}

namespace
{
// Returns -1 if the rig does not list the parameter, which matches none of the amp types a caller
// can ask for.
int firstAmpModel(const FactoryRig& rig)
{
    for (const auto& entry : rig.params)
        if (juce::String(entry.id) == "ampModel")
            return int(entry.value);
    return -1;
}
} // namespace

// Looks for the preferred rig by name first, then for the first rig in menu order that has no
// baseParams and uses this amp. The result says whether a rig was found and asked for, not that it
// has finished loading.
bool VirnEditor::loadRigForAmp(int ampType)
{
    // Indexed by amp type. The empty slot at 3 keeps the bass entry at 4; type 3 is turned away
    // before the table is read.
    static const char* const preferred[] = { "TWIN CLEAN", "BRIGHT BITE", "CHUGS", nullptr, "BASS - SVT CLEAN" };
    if (ampType < 0 || ampType > 4 || ampType == 3)
        return false;
    const auto& rigs = factoryRigs();
    std::vector<int> order;
    factoryRigMenuOrder(order, ampType == 4);
    int chosen = -1;
    // The name alone is not enough: the rig must also set the amp type that was asked for.
    for (const int index : order)
        if (rigs[size_t(index)].name == juce::String(preferred[ampType])
            && firstAmpModel(rigs[size_t(index)]) == ampType)
        {
            chosen = index;
            break;
        }
    if (chosen < 0)
        for (const int index : order)
            if (rigs[size_t(index)].baseParams == nullptr && firstAmpModel(rigs[size_t(index)]) == ampType)
            {
                chosen = index;
                break;
            }
    if (chosen < 0)
        return false;
    loadFactoryRigFromBar(chosen);
    return true;
}

bool VirnEditor::loadFactoryRigByName(const juce::String& name)
{
    const int index = findFactoryRigIndex(name);
    if (index < 0)
        return false;
    loadFactoryRigFromBar(index);
    return true;
}

// Through the rig bar, so that it names the rig that now plays instead of keeping the last one
// with an EDITED mark.
void VirnEditor::loadFactoryRigFromBar(int index)
{
    if (rigBar != nullptr)
        rigBar->loadFactory(index);
    else
        loadFactoryRig(index);
}

void VirnEditor::loadFactoryRig(int index)
{
    // The editor may be closed before the load finishes; the safe pointer is then null and the
    // answer is dropped.
    juce::Component::SafePointer<VirnEditor> safe(this);
    processorRef.rigs().loadFactoryRigAsync(index, [safe, index](const juce::String& problems) {
        if (safe != nullptr)
            safe->finishFactoryRigLoad(index, problems);
    });
}

// Shows one message per load, by rank: problems, then the step's note, then the rig's name and
// description.
void VirnEditor::finishFactoryRigLoad(int index, const juce::String& problems)
{
    // The rig bar took the rig's identity when it asked for the load; its edited mark starts
    // again from the sound with the files in place.
    if (rigBar != nullptr && rigBar->kind == RigKind::factory && rigBar->factoryIndex == index)
    {
        rigBar->baselineRig = {};
        rigBar->baseline = processorRef.rigs().rigSnapshotKey();
        rigBar->settleTicksLeft = ui::RigBar::settleTicksAfterLoad;
    }
    // A step's note belongs to the answer of the rig it landed on, and to no later one.
    juce::String stepNote;
    if (rigBar != nullptr)
    {
        if (rigBar->stepNoteIndex == index)
            stepNote = rigBar->stepNote;
        // Cleared even if the note was for another rig or problems are about to be shown, so it
        // cannot turn up after a later load.
        rigBar->stepNote.clear();
    }
    if (problems.isNotEmpty())
    {
        showStatus(problems);
        return;
    }
    if (stepNote.isNotEmpty())
    {
        showStatus(stepNote);
        return;
    }
    const auto& rig = factoryRigs()[size_t(index)];
    showStatus("RIG: " + juce::String(rig.name) + "  " + juce::String::fromUTF8("\xc2\xb7") + "  "
               + cleanCreditText(rig.description != nullptr ? juce::String(rig.description) : juce::String()));
}

} // namespace virn
