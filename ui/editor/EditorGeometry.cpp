/*
 * Works out window size, canvas scale, status text room and lit LEDs as plain arithmetic without
 * stored state.
 */
#include "ui/editor/EditorGeometry.h"

#include <algorithm>
#include <cmath>

namespace virn::ui
{

juce::Point<int> editorSizeForDisplay(std::optional<juce::Rectangle<int>> userArea)
{
    const auto area = userArea.value_or(juce::Rectangle<int>(1600, 1000));
    // A 1366 by 768 area gives the smaller of 1.02 and 0.795, so the window opens 1017 wide.
    const double s = juce::jlimit(
        0.5, 1.0,
        juce::jmin((area.getWidth() - 60) / double(canvasWidth), (area.getHeight() - 100) / double(canvasHeight)));
    return { int(canvasWidth * s), int(canvasHeight * s) };
}

float canvasScale(int width, int height)
{
    return juce::jmin(float(width) / float(canvasWidth), float(height) / float(canvasHeight));
}

juce::Point<int> editorToCanvas(juce::Point<int> p, int width, int height)
{
    const float scale = canvasScale(width, height);
    // A window with no width or height would mean dividing by zero.
    if (!(scale > 0.0f))
        return p;
    return { int(float(p.x) / scale), int(float(p.y) / scale) };
}

int statusStripLeftRoom(float rightTextWidth)
{
    // Capped before the conversion so a huge width cannot overflow int, and rounded up: 100.2
    // takes 101 and leaves 953.
    const int right = std::isfinite(rightTextWidth) && rightTextWidth > 0.0f
                          ? int(std::ceil(std::min(rightTextWidth, float(statusStripTextWidth))))
                          : 0;
    return std::max(0, statusStripTextWidth - right - 12);
}

int litLedCount(float level)
{
    // The floor lies below the lowest threshold. A level of 0.5 is -6.02 dB, just short of -6, and
    // lights six.
    float db = -60.0f;
    if (level > 0.0f && std::isfinite(level))
        db = std::max(-60.0f, 20.0f * std::log10(level));
    static const float thresholds[] = { -48, -36, -24, -18, -12, -9, -6, -3, -0.5f };
    int lit = 0;
    for (const float threshold : thresholds)
        if (db >= threshold)
            ++lit;
    return lit;
}

} // namespace virn::ui
