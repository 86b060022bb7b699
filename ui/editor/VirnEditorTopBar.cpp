// The top bar: its controls and their handlers, the status it follows, the undo history's
// hooks, the update pill and the editor's delayed start-up tasks. Message thread.
#include "processor/UpdateCheck.h"
#include "processor/VirnProcessor.h"
#include "storage/UserDataStore.h"
#include "ui/editor/AbCompare.h"
#include "ui/editor/EditorSession.h"
#include "ui/editor/SliderText.h"
#include "ui/editor/UiSettings.h"
#include "ui/editor/UndoHistory.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/AboutPanel.h"
#include "ui/panels/InputSetupState.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/WhatsNewCard.h"
#include "ui/widgets/UndoArrow.h"
#include "ui/widgets/UpdatePill.h"

#include <cmath>

namespace virn
{

namespace
{
// In semitones, and exclusive: a drag to 0.84 lands on 0, one to 0.85 is kept.
constexpr float detentHalfWidth = 0.85f;

// The transpose knob passes through a dead zone around 0 st while dragged.
class DetentKnob : public juce::Slider
{
public:
    // notDragging is let through unchanged, so a value that does not come from a drag is not
    // pulled to zero.
    double snapValue(double attempted, juce::Slider::DragMode mode) override
    {
        return mode != notDragging && std::abs(attempted) < detentHalfWidth ? 0.0 : attempted;
    }
};

// Draws only the frame and the captions. The controls are added as children by buildTopBar, whose
// positions must match the caption rows here: each row of controls starts 14 units below its
// caption.
class QualityPopover : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        // The inset keeps the 1.5 wide outline inside the component, and jmax keeps the size from
        // going negative when the component is very small.
        const auto r = juce::Rectangle<float>(1.5f, 1.5f, juce::jmax(float(getWidth()) - 3.0f, 0.0f),
                                              juce::jmax(float(getHeight()) - 3.0f, 0.0f));
        g.setColour(juce::Colour(0xff161719));
        g.fillRoundedRectangle(r, 9.0f);
        g.setColour(juce::Colour(0xffe6962a));
        g.drawRoundedRectangle(r, 9.0f, 1.5f);
        const auto left = juce::Justification::centredLeft;
        g.setColour(juce::Colour(0xffffbe5a));
        g.setFont(juce::Font(13.0f, juce::Font::bold).withExtraKerningFactor(0.12f));
        g.drawText("QUALITY", 14, 8, 200, 18, left, true);
        g.setColour(juce::Colour(0xffa0a4ab));
        g.setFont(juce::Font(10.0f, juce::Font::bold));
        g.drawText("A2 QUALITY", 14, 32, 200, 12, left, true);
        g.drawText("OVERSAMPLING", 14, 82, 200, 12, left, true);
        g.drawText("INPUT MODE", 14, 132, 200, 12, left, true);
        g.setFont(juce::Font(9.5f));
        g.drawText("LITE: lighter CPU for big sessions / laptops", 14, 182, 220, 12, left, true);
    }
};

// Takes the plain value and converts it to the host's 0..1 range. The begin and end calls let the
// host record the click as one complete edit; an unknown id does nothing.
void setInGesture(juce::AudioProcessorValueTreeState& tree, const char* id, float plain)
{
    if (auto* p = tree.getParameter(id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1(plain));
        p->endChangeGesture();
    }
}

juce::String matchTooltip(bool on, float db)
{
    // One decimal, the magnitude rounded half up; a negative value keeps its sign at -0.0.
    const double magnitude = std::floor(std::abs(double(db)) * 10.0 + 0.5) / 10.0;
    // The sign comes from db and not from the rounded magnitude: 3.25 gives "+3.3" and -3.25 gives
    // "-3.3".
    const auto number = (db >= 0.0f ? "+" : "-") + juce::String(magnitude, 1);
    return "Loudness Match " + juce::String(on ? "ON" : "OFF")
           + ": every rig plays at the same loudness, so louder never fools your ear when you compare. Factory rigs "
             "are already matched; your own rigs are measured when you save them. This rig: "
           + number
           + " dB. Pure volume at the very end of the chain, zero latency. OFF = exactly the sound you had before";
}

// The processor and the rig bar as the A/B slots need them: each slot keeps the name, kind and
// saved settings of the rig it plays, so the bar names the sound that is heard and SAVE writes
// it under its own name.
struct EditorAbHost : ui::AbHost
{
    EditorAbHost(VirnProcessor& p, ui::RigBar* bar) : processor(p), rigBar(bar) {}
    // The sound a flip stores is the one being loaded, not its settings with the last rig's files.
    juce::ValueTree makeRigTree() override { return processor.rigs().makeSettledRigTree("A/B"); }
    // Hands back the text applyRigTree left in message, which is empty if it had nothing to say.
    juce::String applyRigTree(const juce::ValueTree& rig) override
    {
        juce::String message;
        processor.rigs().applyRigTree(message, rig);
        return message;
    }
    bool hasRigBar() const override { return rigBar != nullptr; }
    // Without a rig bar the tree stays invalid, which is how a slot without an identity looks.
    juce::ValueTree writeRigIdentity() override
    {
        juce::ValueTree id;
        if (rigBar != nullptr)
            rigBar->writeRigIdentity(id);
        return id;
    }
    void readRigIdentity(const juce::ValueTree& id) override
    {
        if (rigBar != nullptr)
            rigBar->readRigIdentity(id);
    }
    void refreshRigBar() override
    {
        if (rigBar != nullptr)
            rigBar->repaint();
    }
    // Both are borrowed: the host lives only for the length of one call to
    // VirnEditor::abButtonClicked.
    VirnProcessor& processor;
    ui::RigBar* rigBar;
};
} // namespace

// Creates a knob, styles it, puts it into root and ties it to its parameter. A caller that wants
// its own text functions must set them on the returned knob, because the attachment made here
// installs its own.
juce::Slider* VirnEditor::makeTopBarKnob(const char* paramId, juce::Rectangle<int> bounds, bool bipolar, bool detent)
{
    auto* knob = detent ? new DetentKnob() : new juce::Slider();
    knob->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    // Angles in radians, clockwise from the top: about 213 to 507 degrees, a sweep of 294. The
    // last argument stops a drag at the ends instead of letting it wrap round.
    knob->setRotaryParameters(3.717585563659668f, 8.848785400390625f, true);
    knob->setTextBoxStyle(juce::Slider::TextBoxBelow, false, bounds.getWidth() + 10, 14);
    knob->setMouseDragSensitivity(200);
    bounds = bounds.withY(12).withHeight(51);
    ui::KnobStyle style;
    style.bipolar = bipolar;
    // The centre is given relative to the knob: 32.75 is a height in the top bar, and with the
    // knob at y = 12 this leaves 20.75. It keeps the dials of all these knobs on one line.
    style.centre = juce::Point<double>(double(bounds.getWidth()) * 0.5, 32.75 - double(bounds.getY()));
    style.skirt = double(14.55172348022461f);
    ui::setKnobStyle(*knob, style);
    knob->setBounds(bounds);
    topBarWidgets.add(knob);
    root->addAndMakeVisible(knob);
    // An unknown id leaves a knob that moves but controls nothing.
    if (auto* parameter = processorRef.parameters.getParameter(paramId))
    {
        sliderAttachments.add(new juce::SliderParameterAttachment(*parameter, *knob));
        ui::keepValueOnTextWithoutNumber(*knob);
        // Set after the attachment, which sets a return value of its own. The modifier makes a
        // single Alt-click reset the knob as well as a double-click.
        knob->setDoubleClickReturnValue(true, double(parameter->convertFrom0to1(parameter->getDefaultValue())),
                                        juce::ModifierKeys::altModifier);
    }
    return knob;
}

// Runs once root exists. It creates the controls from left to right, then connects the undo
// history and the mouse listeners, and ends with a first refresh so that texts and lit states are
// right before the first timer tick.
void VirnEditor::buildTopBar()
{
    makeTopBarKnob("inGain", { 14, 12, 56, 51 }, true, false)->setTooltip("INPUT: drive into the rig");

    interfaceChip = new ui::InterfaceChip(processorRef.editorModel());
    topBarWidgets.add(interfaceChip);
    interfaceChip->setBounds(70, 17, 68, 42);
    interfaceChip->setTooltip("INPUT SETUP (optional): match VIRN's input level to your interface, by picking it or "
                              "playing for 5 seconds");
    root->addAndMakeVisible(interfaceChip);
    interfaceChip->onClick = [this] { toggleInterfacePanel(); };

    // Added with addChildComponent, so it starts hidden; openInterfacePanel gives it its real size
    // each time it opens.
    interfaceSetupPanel = std::make_unique<ui::InterfaceSetupPanel>(processorRef.editorModel());
    interfaceSetupPanel->setBounds(0, 0, 1280, 840);
    root->addChildComponent(*interfaceSetupPanel);
    // The panel and the chip's lit state change together, here as in toggleInterfacePanel;
    // otherwise the chip would stay lit with the panel closed.
    interfaceSetupPanel->onClose = [this] {
        interfaceSetupPanel->setVisible(false);
        interfaceChip->setToggleState(false, juce::dontSendNotification);
    };

    calPrompt = std::make_unique<ui::CalPrompt>();
    calPrompt->setBounds(60, 68, 380, 92);
    root->addChildComponent(*calPrompt);
    calPrompt->onSetUp = [this] {
        calPrompt->setVisible(false);
        openInterfacePanel();
    };
    // Only hides the prompt. pollCalibrationPrompt has already recorded that it was shown, so
    // nothing needs storing here.
    calPrompt->onNotNow = [this] { calPrompt->setVisible(false); };

    const auto addToggle = [this](const char* text, juce::Rectangle<int> bounds, const char* paramId,
                                  const juce::String& tip) {
        auto* toggle = new juce::ToggleButton(text);
        topBarWidgets.add(toggle);
        toggle->setBounds(bounds);
        toggle->setTooltip(tip);
        root->addAndMakeVisible(toggle);
        // The attachment works both ways: a click sets the parameter, and a change from the host
        // or an undo moves the toggle.
        if (auto* parameter = processorRef.parameters.getParameter(paramId))
            buttonAttachments.add(new juce::ButtonParameterAttachment(*parameter, *toggle));
        return toggle;
    };
    addToggle("ON", { 144, 16, 56, 20 }, "gateOn",
              "GATE: cuts hiss and hum between notes, on the input, before the pedals and amp. Off is fully off - it "
              "will not turn itself back on. The bar next to it shows how much the gate is closing right now");
    addToggle("TRACK", { 144, 36, 56, 20 }, "gateTrack",
              "TRACK gate: follows your picking. Opens instantly on the pick, snaps shut when you choke a palm mute, "
              "and lets notes that ring out fade naturally. Off = classic gate");
    makeTopBarKnob("gateThresh", { 200, 12, 58, 51 }, false, false)
        ->setTooltip("THRESHOLD: how loud the guitar must be to open the gate, in dB. Lower (left) = more open, higher "
                     "(right) = tighter gating. The bar beside it shows how much the gate is closing");
    auto* transpose = makeTopBarKnob("transpose", { 380, 12, 56, 51 }, true, true);
    transpose->setComponentID("transpose");
    transpose->setTooltip("TRANSPOSE: shifts your whole guitar -12 to +12 semitones (left = down, right = up). 0 st = "
                          "off. Double-click resets to 0 st");
    // Replaces the text function the attachment installed. It rounds to whole semitones and writes
    // the plus sign itself: 3 gives "+3 st", -3 gives "-3 st".
    transpose->textFromValueFunction = [](double v) {
        const int n = juce::roundToInt(v);
        return (n > 0 ? "+" : "") + juce::String(n) + " st";
    };
    // The whole semitones of the number typed: read as a double so that a number too long for an
    // int lands on the end it points to instead of wrapping round to the other one.
    transpose->valueFromTextFunction = [](const juce::String& t) {
        // Trailing text is ignored and the fraction is cut towards zero: "-3.7 st" gives -3. Text
        // without a number reads as 0, and so does a value that is not finite.
        const double typed = t.trimStart().getDoubleValue();
        return std::isfinite(typed) ? std::trunc(typed) : 0.0;
    };
    // Setting the function does not redraw the text box; without this call it would keep the
    // attachment's text until the value changes.
    transpose->updateText();

    qualityPopover = std::make_unique<QualityPopover>();
    qualityPopover->setBounds(258, 66, 240, 202);
    root->addChildComponent(*qualityPopover);
    // Bounds are relative to the popover, not to root, because these buttons are its children.
    const auto popButton = [this](const char* text, juce::Rectangle<int> bounds, const char* tip) {
        auto* b = new juce::TextButton(text);
        topBarWidgets.add(b);
        b->setBounds(bounds);
        if (tip != nullptr)
            b->setTooltip(tip);
        qualityPopover->addAndMakeVisible(b);
        return b;
    };
    fullButton = popButton("FULL", { 14, 46, 70, 28 }, "A2 Full: highest accuracy");
    liteButton = popButton("LITE", { 88, 46, 70, 28 }, "A2 Lite: lighter on CPU");
    oversampleBox = new juce::ComboBox();
    topBarWidgets.add(oversampleBox);
    // The items must be in before the attachment is made: it works out the selected item from the
    // number of items. "Off" is the entry refreshTopBarStatus shows as "1x".
    oversampleBox->addItemList({ "Off", "2x", "4x" }, 1);
    oversampleBox->setBounds(14, 96, 96, 28);
    qualityPopover->addAndMakeVisible(oversampleBox);
    if (auto* parameter = processorRef.parameters.getParameter("oversample"))
        comboAttachments.add(new juce::ComboBoxParameterAttachment(*parameter, *oversampleBox));
    monoButton = popButton("MONO", { 14, 146, 70, 28 }, nullptr);
    stereoButton = popButton("STEREO", { 88, 146, 80, 28 }, nullptr);
    // Each pair writes one parameter, 0 for the left button and 1 for the right. The click does
    // not light the button itself; timerCallback does that from the parameter.
    fullButton->onClick = [this] { setInGesture(processorRef.parameters, "capQuality", 0.0f); };
    liteButton->onClick = [this] { setInGesture(processorRef.parameters, "capQuality", 1.0f); };
    monoButton->onClick = [this] { setInGesture(processorRef.parameters, "stereo", 0.0f); };
    stereoButton->onClick = [this] { setInGesture(processorRef.parameters, "stereo", 1.0f); };

    const auto barButton = [this](const char* text, juce::Rectangle<int> bounds, const juce::String& tip) {
        auto* b = new juce::TextButton(text);
        topBarWidgets.add(b);
        b->setBounds(bounds);
        b->setTooltip(tip);
        root->addAndMakeVisible(b);
        return b;
    };
    qualityButton = barButton("FULL  2x  STEREO", { 266, 22, 100, 30 },
                              "Quality: A2 Full / Lite, oversampling and mono / stereo input. Click to change");
    qualityButton->onClick = [this] { toggleQualityPopover(); };
    // With true, root's listener also hears presses on nested children, so a press on another
    // control closes the popover too.
    root->addMouseListener(&popCloser, true);
    // A window of another shape than the canvas leaves a bare strip of the editor beside or below
    // it; a press there is a press elsewhere too.
    addMouseListener(&popCloser, false);

    abButtons[0] = barButton("A", { 510, 22, 31, 30 },
                             "A / B: flip between two complete rig settings to compare them. Shift-click A: copy B "
                             "into A");
    abButtons[1] = barButton("B", { 543, 22, 31, 30 },
                             "A / B: flip between two complete rig settings to compare them (B starts as a copy of "
                             "A). Shift-click B: copy A into B");
    // The slot is captured by value, since the loop variable is gone when a click comes. Shift is
    // read at the moment of the click.
    for (int slot = 0; slot < 2; ++slot)
        abButtons[size_t(slot)]->onClick = [this, slot] {
            abButtonClicked(slot, juce::ModifierKeys::getCurrentModifiers().isShiftDown());
        };
    matchButton = barButton("MATCH", { 578, 22, 44, 30 }, {});
    // The lit state follows matchOn through refreshTopBarStatus; if the click toggled it as well,
    // the button could disagree with the stored setting.
    matchButton->setClickingTogglesState(false);
    matchButton->onClick = [this] { toggleLoudnessMatch(); };

    // Created with an empty tooltip: refreshTopBarStatus fills it in, as the text depends on mono
    // or stereo.
    doublerToggle = addToggle("ON", { 638, 26, 46, 20 }, "dbOn", {});
    doublerWidthKnob = makeTopBarKnob("dbWidth", { 684, 12, 42, 51 }, false, false);
    doublerWidthKnob->textFromValueFunction = [](double v) { return juce::String(juce::roundToInt(v)) + " %"; };
    // Drops the percent sign and other text before reading the number, so "75 %" gives 75.
    doublerWidthKnob->valueFromTextFunction = [](const juce::String& t) {
        return t.retainCharacters("0123456789.-").getDoubleValue();
    };
    doublerWidthKnob->updateText();
    makeTopBarKnob("outGain", { 1134, 12, 56, 51 }, true, false);

    const auto arrow = [this](bool redo, juce::Rectangle<int> bounds, const char* tip) {
        auto* a = new ui::UndoArrow(redo);
        topBarWidgets.add(a);
        a->setBounds(bounds);
        a->setTooltip(tip);
        // A click on an arrow must not take the keyboard focus away from the editor, which would
        // break the undo keys it names.
        a->setWantsKeyboardFocus(false);
        root->addAndMakeVisible(a);
        return a;
    };
    undoArrow = arrow(false, { 176, 70, 26, 28 }, "Undo the last change (Ctrl-Z)");
    redoArrow = arrow(true, { 204, 70, 26, 28 }, "Redo (Ctrl-Shift-Z / Ctrl-Y)");
    undoArrow->onClick = [this] { undo(); };
    redoArrow->onClick = [this] { redo(); };

    // The history is held by the session and not by the editor, so it is created only if the
    // session has none yet. The hooks below hold this editor and are set anew each time.
    if (session().undoHistory == nullptr)
        session().undoHistory = std::make_shared<ui::UndoHistory>(processorRef);
    session().undoHistory->onChanged = [this] {
        if (undoArrow == nullptr || session().undoHistory == nullptr)
            return;
        undoArrow->setEnabled(session().undoHistory->canUndo());
        redoArrow->setEnabled(session().undoHistory->canRedo());
    };
    // Each step keeps the rig bar's identity, so an undo of a rig load names the rig it returns to,
    // and the live compare slot, so an undo of a flip plays the slot it returns to: the next flip
    // then stores the live sound in its own slot instead of over the other one.
    session().undoHistory->writeRigIdentity = [this] {
        // Without a rig bar the step carries no identity and no slot, and readRigIdentity then
        // leaves the live slot as it is.
        juce::ValueTree id;
        if (rigBar != nullptr)
        {
            rigBar->writeRigIdentity(id);
            id.setProperty("abSlot", session().abSlot, nullptr);
        }
        return id;
    };
    session().undoHistory->readRigIdentity = [this](const juce::ValueTree& id) {
        if (rigBar != nullptr)
            rigBar->readRigIdentity(id);
        // A step without the property keeps the current slot. The clamp matters because abSlot is
        // later compared with, and used as, one of two slots: a stored 5 becomes 1.
        if (id.hasProperty("abSlot"))
        {
            session().abSlot = juce::jlimit(0, 1, int(id.getProperty("abSlot")));
            refreshTopBarStatus();
        }
    };
    // Comes after the hooks are in place, so they are ready for the first step the history takes.
    session().undoHistory->attach();
    root->addMouseListener(&undoTouch, true);
    // Pop-up menus open in windows of their own, outside root, so undoTouch does not hear clicks
    // in them. forgetMenuTouches has to take this listener off again.
    juce::Desktop::getInstance().addGlobalMouseListener(&menuTouch);
    setWantsKeyboardFocus(true);
    root->addMouseListener(&clickFocus, true);

    whatsNewCard = std::make_unique<ui::WhatsNewCard>();
    root->addChildComponent(*whatsNewCard);
    updatePill = std::make_unique<ui::UpdatePill>();
    // The pill reports text of its own through this hook, and the editor shows it as a toast.
    updatePill->onNotRemembered = [this](const juce::String& text) { showToast(text); };
    root->addChildComponent(*updatePill);
    // Registers the editor for changes in the update information; refreshUpdatePill below covers
    // what is already known.
    update::broadcaster().addChangeListener(this);
    refreshUpdatePill();
    refreshTopBarStatus();
}

// The chip is raised after the panel, which covers the whole of root; in the other order the panel
// would lie over the chip and a second click could not close it.
void VirnEditor::openInterfacePanel()
{
    calPrompt->setVisible(false);
    interfaceSetupPanel->setBounds(0, 0, root->getWidth(), root->getHeight());
    interfaceSetupPanel->syncWithState();
    interfaceSetupPanel->toFront(false);
    interfaceChip->toFront(false);
    interfaceSetupPanel->setVisible(true);
    interfaceChip->setToggleState(true, juce::dontSendNotification);
}

void VirnEditor::toggleInterfacePanel()
{
    if (!interfaceSetupPanel->isVisible())
    {
        openInterfacePanel();
        return;
    }
    interfaceSetupPanel->setVisible(false);
    interfaceChip->setToggleState(false, juce::dontSendNotification);
}

// Shows or hides the popover and lights its button to match. PopCloser is the other way it closes,
// and it resets the same two states.
void VirnEditor::toggleQualityPopover()
{
    if (qualityPopover == nullptr)
        return;
    const bool show = !qualityPopover->isVisible();
    qualityPopover->setVisible(show);
    if (show)
        qualityPopover->toFront(false);
    qualityButton->setToggleState(show, juce::dontSendNotification);
}

void VirnEditor::PopCloser::mouseDown(const juce::MouseEvent& e)
{
    auto& ed = editor;
    if (ed.qualityPopover == nullptr || !ed.qualityPopover->isVisible())
        return;
    // Walks up from the pressed component, so a press on a child of the popover counts as inside.
    // The button is excluded because its own click follows: closing here would make
    // toggleQualityPopover open the popover again.
    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
        if (c == ed.qualityPopover.get() || c == ed.qualityButton)
            return;
    ed.qualityPopover->setVisible(false);
    ed.qualityButton->setToggleState(false, juce::dontSendNotification);
}

// Looked up through the processor's editor model, so the compare slots and the undo history are
// shared by whatever editor is made for the same model.
ui::EditorSession& VirnEditor::session() { return ui::editorSession(processorRef.editorModel()); }

namespace
{
// The editor of this process that a mouse button last went down on; a pop-up menu is opened
// by a press on the editor it belongs to.
const VirnEditor*& lastPressedEditor()
{
    // A function-local static, one for the process, since several plug-in instances can have
    // editors open at once. It is compared and never dereferenced, and forgetMenuTouches clears
    // it.
    static const VirnEditor* editor = nullptr;
    return editor;
}

bool inMenuWindow(const juce::MouseEvent& e)
{
    auto* top = e.eventComponent != nullptr ? e.eventComponent->getTopLevelComponent() : nullptr;
    // JUCE names its pop-up menu windows "menu"; that name is the only thing that tells them from
    // other windows here.
    return top != nullptr && top->getName() == "menu";
}
} // namespace

void VirnEditor::UndoTouch::mouseDown(const juce::MouseEvent&)
{
    // Remembered even without a history, because MenuTouch relies on it to decide which editor a
    // menu belongs to.
    lastPressedEditor() = &editor;
    if (auto& history = editor.session().undoHistory)
        history->mouseDown();
}

// Pairs with mouseDown, so the history knows when a drag begins and ends and can treat it as one
// touch.
void VirnEditor::UndoTouch::mouseUp(const juce::MouseEvent&)
{
    if (auto& history = editor.session().undoHistory)
        history->mouseUp();
}

void VirnEditor::MenuTouch::mouseDown(const juce::MouseEvent& e)
{
    // The global listener hears presses all over the process. Without both tests, a click in one
    // instance's menu would reach the undo histories of the others too.
    if (lastPressedEditor() != &editor || !inMenuWindow(e))
        return;
    if (auto& history = editor.session().undoHistory)
        history->mouseDown();
}

void VirnEditor::MenuTouch::mouseUp(const juce::MouseEvent& e)
{
    // The same tests as on the press, so that the history does not get a release without the press
    // before it.
    if (lastPressedEditor() != &editor || !inMenuWindow(e))
        return;
    if (auto& history = editor.session().undoHistory)
        history->mouseUp();
}

// Undoes the global registration from buildTopBar; the desktop would otherwise keep calling a
// listener that no longer exists. The pointer is cleared too, since a later editor could be given
// the same address.
void VirnEditor::forgetMenuTouches()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(&menuTouch);
    if (lastPressedEditor() == this)
        lastPressedEditor() = nullptr;
}

// A wheel move has no press or release to mark its beginning and end, so it is reported through a
// call of its own.
void VirnEditor::UndoTouch::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    if (auto& history = editor.session().undoHistory)
        history->wheelOrKey();
}

// Returns whether a step was taken; a missing history counts as no. The arrows are refreshed even
// after a failed attempt, while the repaint is left for a real change.
bool VirnEditor::undo()
{
    auto& history = session().undoHistory;
    const bool ok = history != nullptr && history->undo();
    if (history != nullptr && undoArrow != nullptr)
    {
        undoArrow->setEnabled(history->canUndo());
        redoArrow->setEnabled(history->canRedo());
    }
    if (ok)
        root->repaint();
    return ok;
}

// The mirror image of undo: it updates both arrows as well, because a redo can use up the last
// step ahead and gives one to go back to.
bool VirnEditor::redo()
{
    auto& history = session().undoHistory;
    const bool ok = history != nullptr && history->redo();
    if (history != nullptr && undoArrow != nullptr)
    {
        undoArrow->setEnabled(history->canUndo());
        redoArrow->setEnabled(history->canRedo());
    }
    if (ok)
        root->repaint();
    return ok;
}

// Called at each timer tick as well as after clicks, so texts, tooltips and transparency are set
// only when they differ. Parts that are not built yet are skipped.
void VirnEditor::refreshTopBarStatus()
{
    if (qualityButton != nullptr)
    {
        // The parameter is an index and not a factor: 0 shows "1x", 1 shows "2x" and anything else
        // "4x". With FULL and stereo, an index of 1 reads "FULL · 2x · ST".
        const int os = int(rawParam("oversample", 1.0f));
        const auto text = juce::String(rawParam("capQuality", 1.0f) > 0.5f ? "LITE" : "FULL")
                          + juce::String::fromUTF8(" \xc2\xb7 ")
                          + (os == 0   ? "1x"
                             : os == 1 ? "2x"
                                       : "4x")
                          + juce::String::fromUTF8(" \xc2\xb7 ") + (rawParam("stereo", 1.0f) > 0.5f ? "ST" : "MONO");
        if (qualityButton->getButtonText() != text)
            qualityButton->setButtonText(text);
    }
    for (int slot = 0; slot < 2; ++slot)
        if (abButtons[size_t(slot)] != nullptr)
            abButtons[size_t(slot)]->setToggleState(session().abSlot == slot, juce::dontSendNotification);
    if (doublerToggle != nullptr && doublerWidthKnob != nullptr)
    {
        const bool stereo = rawParam("stereo", 1.0f) > 0.5f;
        // Mono only dims the doubler's controls. They stay usable, and their parameters are not
        // touched, so switching back to stereo restores the sound as it was set.
        const float alpha = stereo ? 1.0f : 0.4f;
        if (doublerToggle->getAlpha() != alpha)
        {
            doublerToggle->setAlpha(alpha);
            doublerWidthKnob->setAlpha(alpha);
        }
        const juce::String tip =
            stereo
                ? "DOUBLER: the BINARY doubler / widener (POST page). ON doubles your part into a wide stereo pair; "
                  "the knob sets how WIDE it spreads. DOUBLE, SPREAD and DRIFT live on the DOUBLER unit (POST page). "
                  "No added latency"
                : "DOUBLER needs a STEREO output. Switch QUALITY to ST to hear it (your settings are kept)";
        // One comparison serves both controls, as they are given the same text together.
        if (doublerToggle->getTooltip() != tip)
        {
            doublerToggle->setTooltip(tip);
            doublerWidthKnob->setTooltip(tip);
        }
    }
    if (matchButton != nullptr)
    {
        const auto& state = processorRef.parameters.state;
        // A state without the property counts as on; toggleLoudnessMatch uses the same default, so
        // the first click on a new state turns matching off.
        const bool on = bool(state.getProperty("matchOn", true));
        matchButton->setToggleState(on, juce::dontSendNotification);
        const auto tip = matchTooltip(on, float(double(state.getProperty("matchDb", 0.0))));
        if (matchButton->getTooltip() != tip)
            matchButton->setTooltip(tip);
    }
}

void VirnEditor::toggleLoudnessMatch()
{
    auto& state = processorRef.parameters.state;
    const bool on = bool(state.getProperty("matchOn", true));
    // matchOn is a property of the state and not a host parameter, so no parameter callback
    // follows, and the next call has to bring the change to the sound.
    state.setProperty("matchOn", !on, nullptr);
    processorRef.applyParamsToDsp();
    refreshTopBarStatus();
}

// The slots and the live slot are kept in the session; the host built here only gives the compare
// code its way to the processor and the rig bar. Any text it returns is shown as a status message.
void VirnEditor::abButtonClicked(int slot, bool shift)
{
    EditorAbHost host(processorRef, rigBar.get());
    auto& memory = session();
    const auto status = ui::abButtonClicked({ memory.abRig, memory.abRigId, memory.abSlot }, host, slot, shift);
    if (status.isNotEmpty())
        showStatus(status);
    refreshTopBarStatus();
}

void VirnEditor::refreshUpdatePill()
{
    if (updatePill == nullptr)
        return;
    const auto info = update::getUpdateInfo();
    // The pill stays away while the first view button is visible; the dot on the ABOUT button then
    // stands in for it.
    const bool hidden = viewButtons[0] != nullptr && viewButtons[0]->isVisible();
    updatePill->refreshFrom(info);
    updatePill->setVisible(!hidden && info.available && !updatePill->dismissed);
    if (aboutButton != nullptr)
    {
        // Read after setVisible above, because it depends on the result. An available update that
        // was not dismissed shows either the pill or the dot, not both; a dismissed one shows
        // neither.
        const bool dot = info.available && !updatePill->isVisible() && !updatePill->dismissed;
        // A missing property also reads as false, so contains is needed for the first pass: it
        // makes sure the value is stored even when there is no dot.
        if (bool(aboutButton->getProperties()["updDot"]) != dot || !aboutButton->getProperties().contains("updDot"))
        {
            aboutButton->getProperties().set("updDot", dot);
            root->repaint();
        }
        aboutButton->setTooltip(dot ? "VIRN " + info.version + " is available: open ABOUT to download"
                                    : juce::String("About VIRN and attributions for the bundled captures and IRs"));
    }
    if (aboutPanel != nullptr)
        aboutPanel->refreshUpdateButton();
}

// Offers the input set-up when a capture with a known input level is loaded and the player has
// neither set up an interface nor been asked before.
void VirnEditor::pollCalibrationPrompt()
{
    if (calPrompt == nullptr)
        return;
    const auto capture = processorRef.inputPanels().ampCaptureLevel();
    // Runs at each tick but goes on only when the loaded capture changes, so a change of the
    // set-up alone does not bring the prompt up.
    if (capture.identity == lastCaptureIdentity)
        return;
    lastCaptureIdentity = capture.identity;
    if (capture.identity.isEmpty() || !capture.hasInputLevel || ui::getInterfaceMode(processorRef.editorModel()) != 0
        || ui::isCalibrationSet(processorRef.editorModel()) || ui::isCalibrationPrompted(processorRef.editorModel()))
        return;
    // Recorded before the visibility test: a player who has the set-up panel open already is
    // counted as asked, and no prompt comes up later.
    ui::setCalibrationPrompted(processorRef.editorModel());
    calPrompt->captureDbu = capture.inputLevelDbu;
    calPrompt->repaint();
    if (!interfaceSetupPanel->isVisible())
    {
        calPrompt->setVisible(true);
        calPrompt->toFront(false);
    }
}

// Only notes what is due and when the clock started; runDueStartupTasks does the work from the
// timer. The update check is marked first, so the early returns below do not cancel it.
void VirnEditor::scheduleStartupTasks()
{
    startupMs = juce::Time::getMillisecondCounter();
    updateCheckDue = true;
    // Its setlist, default rig and set-up read as missing: the player hears why, and nothing the
    // program does by itself replaces the file before the player changes a setting.
    if (uiSettingsUnreadable())
        showToast("Couldn't read the settings file in " + userDataDir().getFullPathName()
                  + ", so VIRN starts with its default settings.");
    aboutPanel->onWhatsNew = [this] {
        aboutPanel->setVisible(false);
        whatsNewCard->setBounds(0, 0, 1280, logicalHeight);
        whatsNewCard->showForVersion(update::currentVersion());
    };
    const auto current = update::currentVersion();
    const bool validator = update::isValidatorHost();
    // In a validator host the settings are not read for this, and seen stays empty; validator is
    // passed on so that the decision can tell this from a first start.
    const auto seen = validator ? juce::String() : readUiSetting("whatsNewSeen").toString();
    const bool settingsHoldAnything = !validator && seen.isEmpty() && ui::uiSettingsHoldAnything();
    const bool rigsFolder = userDataDir().getChildFile("Rigs").isDirectory();
    // Either source is enough for haveNotes: the notes from the feed or those built into the
    // program.
    const auto fromFeed = validator ? juce::StringArray() : update::whatsNewFor(current);
    const bool haveNotes = !fromFeed.isEmpty() || !ui::builtInWhatsNew(current).isEmpty();
    const auto decision =
        ui::decideWhatsNewAtStart(validator, seen, current, settingsHoldAnything, rigsFolder, haveNotes);
    if (decision == ui::WhatsNewAtStart::nothing)
        return;
    // Recorded for any decision but nothing, so a start that shows no card is recorded too. The
    // text is not empty when the record could not be kept.
    if (const auto notKept = ui::recordWhatsNewSeen(decision, current); notKept.isNotEmpty())
        showToast(notKept);
    if (decision != ui::WhatsNewAtStart::show)
        return;
    // The feed's notes for this version may arrive while the card shows: it follows them.
    if (update::autoUpdateCheckEnabled() && fromFeed.isEmpty())
        update::startUpdateCheck(true);
    whatsNewDue = true;
}

// Called from each timer tick. Each flag is cleared before its task runs, so a task runs once for
// each time it was scheduled.
void VirnEditor::runDueStartupTasks()
{
    const auto elapsed = juce::Time::getMillisecondCounter() - startupMs;
    // The card waits 1.2 seconds after scheduling. If there is no card, the flag stays set and a
    // later tick tries again.
    if (whatsNewDue && elapsed >= 1200 && whatsNewCard != nullptr)
    {
        whatsNewDue = false;
        whatsNewCard->setBounds(0, 0, 1280, logicalHeight);
        whatsNewCard->showForVersion(update::currentVersion());
    }
    // The check waits until 4 seconds after scheduling and does not depend on whether a card was
    // shown.
    if (updateCheckDue && elapsed >= 4000)
    {
        updateCheckDue = false;
        update::startUpdateCheck(false);
    }
}

} // namespace virn
