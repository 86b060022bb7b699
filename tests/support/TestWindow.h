#pragma once

// A component shown as a real window on the test's Xvfb, and pointer events sent through that
// window's peer as the window system would deliver them. Include it last, after the framework's
// headers: it brings Xlib's macros with it.
#include <juce_gui_basics/juce_gui_basics.h>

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

// Takes the window off the display again, with any menu it left open.
inline void closeTestWindow(juce::Component& component)
{
    juce::ModifierKeys::currentModifiers = {};
    juce::PopupMenu::dismissAllActiveMenus();
    component.setVisible(false);
    component.removeFromDesktop();
}

} // namespace virn::test
