#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// The cursor over something the player can pick up and move. The framework draws its dragging
// hand on Linux from an embedded GIF whose decoder reads outside its table, so the pointing hand,
// a cursor of the window system's own, stands in for it.
inline juce::MouseCursor grabCursor() { return juce::MouseCursor::PointingHandCursor; }

} // namespace virn::ui
