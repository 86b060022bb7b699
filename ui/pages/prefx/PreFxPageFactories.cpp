// The board's control factories: every control sits on a printed spot of a pedal photo, given
// in the face's art units against the face's rectangle on the board.
#include "ui/pages/prefx/PreFxPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/look/Palette.h"
#include "ui/pages/prefx/BoardKnobs.h"
#include "ui/widgets/PressButton.h"
#include "ui/widgets/StompSwitch.h"
#include "ui/widgets/ThreeWayToggle.h"

#include <memory>

namespace virn::ui
{

namespace
{
// The art size a face rectangle maps: wide faces 660 x 346, upright ones 330 x 471.
juce::Point<float> faceScale(juce::Rectangle<float> r)
{
    const bool wide = r.getWidth() > r.getHeight();
    return { r.getWidth() / (wide ? 660.0f : 330.0f), r.getHeight() / (wide ? 346.0f : 471.0f) };
}
} // namespace

BoardClickArea::BoardClickArea(std::function<void(juce::Component&)> click) : onClick(std::move(click))
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void BoardClickArea::mouseUp(const juce::MouseEvent& e)
{
    if (onClick && !e.mods.isPopupMenu() && contains(e.getPosition()))
        onClick(*this);
}

void PreFxPage::addOnTop(juce::Component* c)
{
    widgets.add(c);
    addAndMakeVisible(c);
    c->toFront(false);
}

juce::Slider* PreFxPage::addBoardKnob(const juce::String& pid, juce::Point<float> centre, float radius)
{
    auto* knob = addKnob(pid, centre, radius, KnobShape::arc, Palette::amber, false);
    // The board's knobs sit tight round their caps (1.08 x radius when not a sprite), whatever
    // room the page base leaves round knobs of other pages.
    const float half = spriteKnobs ? 1.72f * radius : 1.08f * radius;
    const juce::Rectangle<int> bounds(juce::roundToInt(centre.x - half), juce::roundToInt(centre.y - half),
                                      juce::roundToInt(2.0f * half), juce::roundToInt(2.0f * half));
    knob->setBounds(bounds);
    editKnobStyle(*knob, [&](KnobStyle& style) {
        style.centre =
            juce::Point<double>(double(centre.x - float(bounds.getX())), double(centre.y - float(bounds.getY())));
    });
    // Every board knob reports to the dual-rig link, not only the pedal families the page base
    // knows: the link decides what it mirrors, one gesture per drag.
    // The slider opens a drag for wheel steps and double-click resets too, with no mouse button
    // held for the wheel: its own drag marks what the player turned, not the button state.
    auto dragging = std::make_shared<bool>(false);
    knob->onDragStart = [this, pid, dragging] {
        *dragging = true;
        model.midi().applyDualLink(pid, LinkPhase::gestureStart, false);
    };
    knob->onValueChange = [this, pid, dragging] {
        if (*dragging)
            model.midi().applyDualLink(pid, LinkPhase::valueChanged, false);
    };
    knob->onDragEnd = [this, pid, dragging] {
        model.midi().applyDualLink(pid, LinkPhase::gestureEnd, false);
        *dragging = false;
    };
    return knob;
}

StompSwitch* PreFxPage::addStompSwitch(const PedalFace& face, juce::Rectangle<float> r, const juce::String& pid,
                                       const juce::String& tooltip)
{
    const auto s = faceScale(r);
    auto stomp = std::make_unique<StompSwitch>(face.footRadius * s.x);
    stomp->setTooltip(tooltip);
    const juce::Point<float> c(r.getX() + face.footX * s.x, r.getY() + face.footY * s.y);
    const float half = s.x * (face.footRadius + 6.0f);
    stomp->setBounds(juce::roundToInt(c.x - half), juce::roundToInt(c.y - half), juce::roundToInt(2.0f * half),
                     juce::roundToInt(2.0f * half));
    auto* raw = stomp.get();
    addToggle(std::move(stomp), pid);
    raw->onClick = [this, pid] { model.midi().applyDualLink(pid, LinkPhase::valueChanged, false); };
    return raw;
}

void PreFxPage::addThreeWayToggle(const juce::String& pid, juce::Rectangle<float> r, float artX,
                                  const juce::String& tooltip)
{
    auto* parameter = model.parameters.getParameter(pid);
    if (parameter == nullptr)
        return;
    const auto s = faceScale(r);
    const juce::Point<float> c(r.getX() + artX * s.x, r.getY() + 258.0f * s.y);
    auto* toggle = new ThreeWayToggle(*parameter, c);
    toggle->getProperties().set("pid", pid);
    toggle->setBounds(juce::roundToInt(c.x - 12.0f), juce::roundToInt(c.y - 20.0f), 24, 40);
    toggle->setTooltip(tooltip);
    toggle->onChange = [this, pid] { model.midi().applyDualLink(pid, LinkPhase::valueChanged, false); };
    addOnTop(toggle);
}

void PreFxPage::addLowerRowKnob(int pedal, int knob, const juce::String& pid, const juce::String& tooltip)
{
    const auto r = board.elementRect(PedalBoardGeometry::miraId + pedal);
    const auto s = faceScale(r);
    const float kx = pedalFaceTable[pulsarFace].knobX[knob];
    auto* k = addBoardKnob(pid, { r.getX() + kx * s.x, r.getY() + 98.2f * s.y }, 18.3456f);
    makeSpriteKnob(*k, kx, 165.0f, 165.0f, 16.38f);
    k->setTooltip(tooltip);
}

void PreFxPage::addLowerRowPressButton(int pedal, float u, float v, const juce::String& pid,
                                       const juce::String& tooltip)
{
    const auto r = board.elementRect(PedalBoardGeometry::miraId + pedal);
    const auto s = faceScale(r);
    const juce::Point<float> c(r.getX() + u * s.x, r.getY() + v * s.y);
    auto* b = addPressButton(
        { juce::roundToInt(c.x - 10.8f), juce::roundToInt(c.y - 10.8f), 22, 22 }, [this, pid] { flipSwitch(pid); },
        [this, pid] { return switchOn(pid); }, tooltip, 10.8f);
    b->getProperties().set("pid", pid);
}

BoardClickArea* PreFxPage::addBoardClickArea(juce::Rectangle<int> bounds, std::function<void(juce::Component&)> onClick,
                                             const juce::String& tooltip)
{
    auto* area = own<BoardClickArea>(std::move(onClick));
    area->setBounds(bounds);
    area->setTooltip(tooltip);
    addAndMakeVisible(area);
    return area;
}

} // namespace virn::ui
