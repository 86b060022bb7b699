#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace virn::ui
{

// The editor draws on a fixed logical canvas scaled as a whole into its window; pages sit
// under the 104-pixel header.
inline constexpr int canvasWidth = 1280;
inline constexpr int canvasHeight = 840;
inline constexpr int pageTop = 104;

// The size a new editor opens at for the primary display's user area (none: 1600 x 1000): the
// canvas scaled by min((W - 60) / 1280, (H - 100) / 840), kept within 0.5 .. 1.
juce::Point<int> editorSizeForDisplay(std::optional<juce::Rectangle<int>> userArea);

// The uniform scale that fits the canvas into a window of that size.
float canvasScale(int width, int height);

// A point in editor pixels as a canvas point.
juce::Point<int> editorToCanvas(juce::Point<int> editorPoint, int width, int height);

// The status strip's two texts share the box (10, strip top, 1066, 16): the right one ends at its
// right edge, the left one starts at its left edge and gets what the right one leaves, less a
// 12-pixel gap.
inline constexpr int statusStripTextWidth = 1066;
int statusStripLeftRoom(float rightTextWidth);

// The header's nine-LED level ladders: how many LEDs, from the foot up, a linear level lights
// (-48, -36, -24, -18, -12, -9, -6, -3 and -0.5 dB; nothing for no level or a non-number).
int litLedCount(float level);

// The side-by-side dual view: each chain's page at half size under a 22-pixel label band.
inline juce::AffineTransform dualHalfTransform(bool chainB)
{
    return juce::AffineTransform(0.5f, 0.0f, chainB ? 640.0f : 0.0f, 0.0f, 0.5f, 74.0f);
}

} // namespace virn::ui
