#include "processor/UpdateCheck.h"
#include "processor/VirnProcessor.h"
#include "ui/editor/EditorGeometry.h"
#include "ui/editor/EditorSession.h"
#include "ui/editor/UndoHistory.h"
#include "ui/editor/VirnEditor.h"
#include "ui/look/Palette.h"
#include "ui/widgets/NameDialog.h"

#include <cstdlib>
#include <optional>

namespace virn
{

void VirnEditor::resized()
{
    logicalHeight = ui::canvasHeight;
    if (root->getHeight() != ui::canvasHeight)
    {
        root->setBounds(root->getX(), root->getY(), ui::canvasWidth, ui::canvasHeight);
        nameDialog->setBounds(0, 0, ui::canvasWidth, ui::canvasHeight);
        layoutPages();
    }
    const float s = ui::canvasScale(getWidth(), getHeight());
    root->setTransform(juce::AffineTransform::scale(s));
}

void VirnEditor::paint(juce::Graphics& g) { g.fillAll(ui::Palette::background); }

// A host on a 150 % or 200 % screen scales the editor by its factor, while the plug-in sees that
// screen in device pixels here: the size the screen allows is then the one it allows at that
// scale. The host's wrapper puts the earlier size back right after this call, so the new one
// follows from the message loop.
void VirnEditor::setScaleFactor(float newScale)
{
    juce::AudioProcessorEditor::setScaleFactor(newScale);
    hostScale = newScale;
    if (standalone)
        return;
    juce::MessageManager::callAsync([editor = juce::Component::SafePointer<VirnEditor>(this)] {
        if (editor != nullptr)
            editor->fitScreenAtHostScale();
    });
}

// Only while the editor has the size it gave itself (give or take the pixels a host's rounding
// to its own pixels moves it): one the player or the host chose stays.
void VirnEditor::fitScreenAtHostScale()
{
    if (!(hostScale > 0.0f) || std::abs(getWidth() - sizeForScreen.x) > 2
        || std::abs(getHeight() - sizeForScreen.y) > 2)
        return;
    std::optional<juce::Rectangle<int>> area;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = juce::Rectangle<int>(juce::roundToInt(float(display->userArea.getWidth()) / hostScale),
                                    juce::roundToInt(float(display->userArea.getHeight()) / hostScale));
    const auto size = ui::editorSizeForDisplay(area);
    if (size == sizeForScreen)
        return;
    sizeForScreen = size;
    setSize(size.x, size.y);
}

// The plug-in's editor draws with the software renderer (unless VIRN_RENDERER is exactly
// "d2d"), whatever window the host gives it; the standalone keeps the framework's default.
void VirnEditor::parentHierarchyChanged()
{
    if (standalone || juce::SystemStats::getEnvironmentVariable("VIRN_RENDERER", {}) == "d2d")
        return;
    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
    {
        auto* peer = c->getPeer();
        if (peer == nullptr || !c->isOnDesktop())
            continue;
        const auto engines = peer->getAvailableRenderingEngines();
        const int software = engines.indexOf("Software Renderer");
        if (software >= 0 && software != peer->getCurrentRenderingEngine())
            peer->setCurrentRenderingEngine(software);
        return;
    }
}

namespace
{
// A field of the editor that is being typed in. Its undo keys come on to the editor when the
// field has nothing left to take back; they are still the field's.
bool typingInTextField(const juce::Component& editor)
{
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* field = dynamic_cast<juce::TextEditor*>(c))
            return !field->isReadOnly() && editor.isParentOf(field);
    return false;
}
} // namespace

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo; every other key counts as a touch for the undo
// history and passes on.
bool VirnEditor::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = juce::CharacterFunctions::toUpperCase(juce::juce_wchar(key.getKeyCode()));
    if (mods.isCommandDown() && !mods.isAltDown())
    {
        const bool undoKey = code == 'Z', redoKey = code == 'Y' && !mods.isShiftDown();
        if ((undoKey || redoKey) && typingInTextField(*this))
            return true;
        if (undoKey)
        {
            mods.isShiftDown() ? redo() : undo();
            return true;
        }
        if (redoKey)
        {
            redo();
            return true;
        }
    }
    if (auto& history = session().undoHistory)
        history->wheelOrKey();
    return false;
}

std::unique_ptr<juce::ComponentTraverser> VirnEditor::Root::createKeyboardFocusTraverser()
{
    struct NoDefault : juce::KeyboardFocusTraverser
    {
        juce::Component* getDefaultComponent(juce::Component*) override { return nullptr; }
    };
    return std::make_unique<NoDefault>();
}

void VirnEditor::ClickFocus::mouseUp(const juce::MouseEvent&)
{
    const auto actsOnKeys = [](juce::Component* c) {
        return dynamic_cast<juce::Button*>(c) != nullptr || dynamic_cast<juce::ComboBox*>(c) != nullptr
               || dynamic_cast<juce::Label*>(c) != nullptr;
    };
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || !editor.isParentOf(focused) || !actsOnKeys(focused))
        return;
    for (auto* c = focused->getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (c == &editor || (c->getWantsKeyboardFocus() && c->isShowing() && !actsOnKeys(c)))
        {
            c->grabKeyboardFocus();
            return;
        }
}

void VirnEditor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &update::broadcaster())
    {
        refreshUpdatePill();
        return;
    }
    for (auto* page : pages)
        page->pollState();
}

} // namespace virn
