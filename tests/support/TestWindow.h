#pragma once

// A component shown as a real window on the test's Xvfb, and pointer events sent through that
// window's peer as the window system would deliver them. Include it last, after the framework's
// headers: it brings Xlib's macros with it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "support/MessageLoop.h"
#include "support/XvfbDisplay.h"

#include "support/X11Screenshot.h"

namespace virn::test
{

// Shows the component in a window with a title bar and waits until it is on the display. The
// display's real pointer waits in a corner the window never covers, so that no crossing events
// reach the window as it maps.
inline void showInTestWindow(juce::Component& component)
{
    ignoreXErrors();
    if (X11Screen screen(XvfbDisplay::forProcess().name); screen.ok())
        screen.parkPointer();
    component.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    component.setVisible(true);
    pumpUntil([&] { return component.getPeer() != nullptr && component.isShowing(); });
    runLoopFor(200);
}

// A pointer move (down false) or press/drag (down true) at a point of the window's own
// component. The peer counts in the pixels of a desktop scaled as a whole, as the window system
// reports them.
inline void sendPointer(juce::ComponentPeer& peer, juce::Point<float> at, bool down)
{
    const auto mods = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    juce::ModifierKeys::currentModifiers = mods;
    const float desktopScale = juce::Desktop::getInstance().getGlobalScaleFactor();
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at * desktopScale, mods,
                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                          juce::Time::currentTimeMillis());
    runLoopFor(10);
}

// A click as a pointer makes it: onto the point, down and up there, then the loop's turn to
// deliver what the click sets off.
inline void sendClick(juce::ComponentPeer& peer, juce::Point<float> at)
{
    sendPointer(peer, at, false);
    sendPointer(peer, at, true);
    sendPointer(peer, at, false);
    juce::ModifierKeys::currentModifiers = {};
    runLoopFor(60);
}

// A button pressed by the pointer at a point of its own. Under a loaded machine the display's
// own crossing events can still reach a window that was just shown or resized and take a
// synthesised press away; a press the button never saw is made again, a press it saw is never
// repeated. The clicks the button saw.
inline int clickButton(juce::ComponentPeer& peer, juce::Button& b, juce::Point<float> local)
{
    struct Count : juce::Button::Listener
    {
        int n = 0;
        void buttonClicked(juce::Button*) override { ++n; }
    } count;
    b.addListener(&count);
    for (int attempt = 0; attempt < 3 && count.n == 0; ++attempt)
    {
        sendClick(peer, peer.getComponent().getLocalPoint(&b, local));
        pumpUntil([&] { return count.n > 0; }, 500);
    }
    b.removeListener(&count);
    return count.n;
}

// A click whose effect the test can see: made again while the effect has not come (a press can
// be lost as clickButton says), never once it came. Whether it came.
inline bool clickUntil(juce::ComponentPeer& peer, juce::Point<float> at, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        sendClick(peer, at);
        if (pumpUntil(done, 500))
            return true;
    }
    return false;
}

// A drag as a pointer makes it: onto the point, pressed, moved in eight even steps to the other
// point and released there.
inline void sendDrag(juce::ComponentPeer& peer, juce::Point<float> from, juce::Point<float> to)
{
    sendPointer(peer, from, false);
    sendPointer(peer, from, true);
    for (int i = 1; i <= 8; ++i)
        sendPointer(peer, from + (to - from) * (float(i) / 8.0f), true);
    sendPointer(peer, to, false);
    juce::ModifierKeys::currentModifiers = {};
    runLoopFor(30);
}

// A click with modifier keys held (Alt, Ctrl, Shift), as the pointer makes it.
inline void sendClickWith(juce::ComponentPeer& peer, juce::Point<float> at, juce::ModifierKeys held)
{
    sendPointer(peer, at, false);
    const float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto pressed = held.withFlags(juce::ModifierKeys::leftButtonModifier);
    juce::ModifierKeys::currentModifiers = pressed;
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at * scale, pressed,
                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                          juce::Time::currentTimeMillis());
    runLoopFor(10);
    juce::ModifierKeys::currentModifiers = held;
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at * scale, held,
                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                          juce::Time::currentTimeMillis());
    juce::ModifierKeys::currentModifiers = {};
    runLoopFor(30);
}

// One wheel step over a point, the pointer moved there first as a real one is, with modifier
// keys held.
inline void sendWheel(juce::ComponentPeer& peer, juce::Point<float> at, float deltaY, juce::ModifierKeys held = {})
{
    sendPointer(peer, at, false);
    juce::ModifierKeys::currentModifiers = held;
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    const float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    peer.handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at * scale, juce::Time::currentTimeMillis(),
                          details);
    juce::ModifierKeys::currentModifiers = {};
    runLoopFor(30);
}

// Takes the window off the display again, with any menu it left open.
inline void closeTestWindow(juce::Component& component)
{
    juce::ModifierKeys::currentModifiers = {};
    juce::PopupMenu::dismissAllActiveMenus();
    component.setVisible(false);
    component.removeFromDesktop();
}

} // namespace virn::test
