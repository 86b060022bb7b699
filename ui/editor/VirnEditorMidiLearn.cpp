#include "processor/VirnProcessor.h"
#include "ui/editor/VirnEditor.h"

namespace virn
{

std::optional<ui::MidiLearnRequest> VirnEditor::midiLearnRequestAt(juce::Component* pressed)
{
    juce::String pid;
    bool chainB = false;
    for (auto* c = pressed; c != nullptr && c != root.get(); c = c->getParentComponent())
    {
        if (pid.isEmpty() && c->getProperties().contains("pid"))
            pid = c->getProperties()["pid"].toString();
        for (auto* page : pagesB)
            if (c == page)
                chainB = true;
    }
    if (pid.isEmpty())
        return std::nullopt;
    return ui::makeMidiLearnRequest(processorRef, pid, chainB);
}

void VirnEditor::MidiLearn::mouseDown(const juce::MouseEvent& event)
{
    if (!event.mods.isRightButtonDown())
        return;
    const auto request = editor.midiLearnRequestAt(event.eventComponent);
    if (!request)
        return;
    // At the pointer, drawn at the scale of the editor's canvas (the host's scale factor and
    // the window's size included), also for a control of a half-size page.
    ui::buildMidiLearnMenu(*request).showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(editor.root.get()).withMousePosition(),
        [safe = juce::Component::SafePointer<VirnEditor>(&editor), request = *request](int result) {
            if (safe == nullptr || result == ui::midiLearnDismissed)
                return;
            const auto status = ui::applyMidiLearnResult(safe->processorRef, request, result);
            if (status.isNotEmpty())
                safe->showStatus(status);
        });
}

} // namespace virn
