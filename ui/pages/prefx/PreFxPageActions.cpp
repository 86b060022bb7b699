// What the board's small controls do: switches flipped by press buttons, the choice menus, the
// DAVODO voice arrows, the FX LOOP halves, the HOLD / TAP pad, and the hover help and wheel.
#include "ui/look/GrabCursor.h"
#include "ui/pages/prefx/PreFxPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/pages/prefx/PedalHelpTexts.h"

namespace virn::ui
{

namespace
{
// Menu ids carry the pick: a menu's first list uses index + 1, because a JUCE popup menu reports 0
// when it is dismissed, and its second list starts just above one of these bases. The first list
// therefore has to end at or below its base (200 intervals for REDSHIFT, 100 modes for MIRA), or
// the apply methods would read its last entries as the second list.
constexpr int redshiftModeBase = 200, miraDivisionBase = 100;

// Null when the id is unknown or belongs to a parameter that is not a choice, so callers test the
// result before using it.
juce::AudioParameterChoice* choiceOf(EditorModel& p, const juce::String& id)
{
    return dynamic_cast<juce::AudioParameterChoice*>(p.parameters.getParameter(id));
}
} // namespace

// The raw value is in the parameter's own range, not 0..1: for a choice it is the index as a
// float, which is why callers round it. An unknown id reads as 0, so switchOn() reports it as off.
float PreFxPage::paramValue(const juce::String& pid) const
{
    if (auto* raw = model.parameters.getRawParameterValue(pid))
        return raw->load();
    return 0.0f;
}

bool PreFxPage::switchOn(const juce::String& pid) const { return paramValue(pid) > 0.5f; }

void PreFxPage::flipSwitch(const juce::String& pid) { setParam(pid, switchOn(pid) ? 0.0f : 1.0f); }

void PreFxPage::setFxLoop(bool loop) { setParam("fxLoop", loop ? 1.0f : 0.0f); }

void PreFxPage::stepDavodoVoice(int step)
{
    auto* voice = choiceOf(model, "auVoice");
    // The empty list has to be ruled out here, as the wrap below divides by the number of choices.
    if (voice == nullptr || voice->choices.isEmpty())
        return;
    const int n = voice->choices.size();
    const int current = juce::roundToInt(paramValue("auVoice"));
    // C++ keeps the sign of a remainder, so n is added before the second one. With 5 voices,
    // stepping back from 0 gives -1, then 4, the last voice; stepping on from 4 gives 5, then 0.
    setParam("auVoice", float(((current + step) % n + n) % n));
}

juce::PopupMenu PreFxPage::davodoVoiceMenu() const
{
    juce::PopupMenu menu;
    if (auto* voice = choiceOf(model, "auVoice"))
    {
        const int current = juce::roundToInt(paramValue("auVoice"));
        for (int i = 0; i < voice->choices.size(); ++i)
            menu.addItem(i + 1, voice->choices[i], true, i == current);
    }
    return menu;
}

void PreFxPage::applyDavodoVoiceChoice(int result)
{
    if (result >= 1 && choiceOf(model, "auVoice") != nullptr)
        setParam("auVoice", float(result - 1));
}

juce::PopupMenu PreFxPage::redshiftMenu() const
{
    juce::PopupMenu menu;
    auto* interval = choiceOf(model, "wmInterval");
    auto* mode = choiceOf(model, "wmMode");
    // An empty menu makes showMenu() open nothing.
    if (interval == nullptr || mode == nullptr)
        return menu;
    const int currentInterval = juce::roundToInt(paramValue("wmInterval"));
    const int currentMode = juce::roundToInt(paramValue("wmMode"));
    for (int i = 0; i < interval->choices.size(); ++i)
        menu.addItem(i + 1, interval->choices[i], true, i == currentInterval);
    menu.addSeparator();
    menu.addSectionHeader("MODE");
    for (int i = 0; i < mode->choices.size(); ++i)
        menu.addItem(redshiftModeBase + 1 + i, mode->choices[i], true, i == currentMode);
    return menu;
}

void PreFxPage::applyRedshiftChoice(int result)
{
    if (choiceOf(model, "wmInterval") == nullptr || choiceOf(model, "wmMode") == nullptr)
        return;
    // The mode range is tested first, since its ids also pass the test for 1 and above. Id 203
    // sets mode index 2, while id 3 sets interval index 2.
    if (result > redshiftModeBase)
        setParam("wmMode", float(result - redshiftModeBase - 1));
    else if (result >= 1)
        setParam("wmInterval", float(result - 1));
}

juce::PopupMenu PreFxPage::miraMenu() const
{
    juce::PopupMenu menu;
    auto* mode = choiceOf(model, "miMode");
    if (mode == nullptr)
        return menu;
    const int currentMode = juce::roundToInt(paramValue("miMode"));
    for (int i = 0; i < mode->choices.size(); ++i)
        menu.addItem(i + 1, mode->choices[i], true, i == currentMode);
    // The note values are optional: without that parameter the menu still offers the modes.
    if (auto* division = choiceOf(model, "miDiv"))
    {
        const int currentDivision = juce::roundToInt(paramValue("miDiv"));
        juce::PopupMenu notes;
        // A submenu pick comes back through the same callback as the modes, so these ids must not
        // overlap theirs: the fourth note is 104, which applyMiraChoice() turns back into index 3.
        for (int i = 0; i < division->choices.size(); ++i)
            notes.addItem(miraDivisionBase + 1 + i, division->choices[i], true, i == currentDivision);
        menu.addSeparator();
        menu.addSubMenu("SYNC NOTE", notes);
    }
    return menu;
}

void PreFxPage::applyMiraChoice(int result)
{
    if (choiceOf(model, "miMode") == nullptr)
        return;
    if (result > miraDivisionBase)
    {
        setParam("miDiv", float(result - miraDivisionBase - 1));
        setParam("miSync", 1.0f); // picking a note value means the player wants sync
    }
    else if (result >= 1)
    {
        setParam("miMode", float(result - 1));
    }
}

void PreFxPage::showMenu(juce::PopupMenu menu, juce::Component& target, std::function<void(int)> onResult)
{
    if (menu.getNumItems() == 0)
        return;
    juce::Component::SafePointer<PreFxPage> page(this);
    // The menu answers later, when the page may already be gone; the safe pointer is then null and
    // the callback is skipped, so callbacks may use the page freely.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target), [page, onResult](int result) {
        if (page != nullptr && result != 0)
            onResult(result);
    });
}

void PreFxPage::padStateChanged(bool down, bool rightButton)
{
    // Repeated states stop here, including the destructor's release when the pad is not held, so a
    // gesture is not closed without having been opened.
    if (down == padDown)
        return;
    padDown = down;
    if (down && rightButton)
    {
        // With the flag cleared, the release that follows a right press matches the stored state
        // and writes nothing.
        padDown = false; // a right press is MIDI learn, never a trigger
        return;
    }
    // One hold is one touch for the host: the gesture opens with the press and closes with the
    // release, so a host in touch mode records the whole hold and does not play its lane back
    // over the trigger while the pad is still held.
    auto* trigger = model.parameters.getParameter("wmTrig");
    if (trigger == nullptr)
        return;
    if (down)
        trigger->beginChangeGesture();
    // The host call takes a normalised value, hence the conversion.
    trigger->setValueNotifyingHost(trigger->convertTo0to1(down ? 1.0f : 0.0f));
    model.midi().applyDualLink("wmTrig", LinkPhase::valueChanged, false);
    if (!down)
        trigger->endChangeGesture();
}

void PreFxPage::mouseMove(const juce::MouseEvent& e)
{
    const auto p = e.position;
    const bool pageUnder = getComponentAt(p) == this;
    juce::String help;
    bool movable = false;
    if (const int code = pedalAt(p); code >= 0)
    {
        help = pedalHelpText(code);
        movable = true;
    }
    else if (pageUnder)
    {
        const int item = board.lowerItemAt(p);
        // Lower-row items win over loop pedals: the latter are looked up only when no item is hit.
        const int post = item < 0 ? board.postPedalAt(p) : -1;
        // Item numbers differ from pedal codes: 0..3 are the capture slots, codes 7..10, while 4
        // and 5 are codes 11 and 12.
        if (item == 4)
            help = pedalHelpText(11);
        else if (item == 5)
            help = pedalHelpText(12);
        else if (item >= 0)
            help = pedalHelpText(7 + item);
        else if (post >= 0)
            help = postPedalHelpText(post);
        movable = item >= 0 || post >= 0;
    }
    // Also runs with an empty text, which clears the last pedal's help once the pointer leaves it.
    setTooltip(help);
    setMouseCursor(movable ? grabCursor() : juce::MouseCursor::NormalCursor);
}

void PreFxPage::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float y = e.position.y;
    // Only the lower row's band scrolls the board; elsewhere the wheel goes to JUCE's default
    // handling, which passes it to the parent.
    if (y < 302.6f || y > 609.2f)
    {
        juce::Component::mouseWheelMove(e, wheel);
        return;
    }
    const float before = board.lowerScroll;
    // Sideways movement takes precedence over vertical. A vertical delta of -0.5 adds 40 to the
    // scroll.
    board.lowerScroll += (wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY) * -80.0f;
    board.lowerScroll = board.clampedScroll();
    // Compared after clamping, so turning the wheel against either end moves no controls and
    // repaints nothing.
    if (board.lowerScroll != before)
    {
        relayoutLowerRow();
        repaint();
    }
}

} // namespace virn::ui
