#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace virn::ui
{

// A rectangle of a page's design that a tall window shows enlarged; maxScale 0 sets no limit
// of its own.
struct TallSection
{
    float x = 0, y = 0, width = 0, height = 0, maxScale = 0;
};

// Where a section lands: its design rectangle and the transform from design to page coordinates.
struct TallPlacement
{
    juce::Rectangle<float> source;
    juce::AffineTransform transform;
};

// Stacks the rows into the available height: each row scaled to fill the 1280 px width (at most
// 1.6 x, less where a section's maxScale says so at the display scale), the whole stack shrunk
// to fit, 16 px gaps scaled with it. Pure.
std::vector<TallPlacement> layTallSections(const std::vector<std::vector<TallSection>>& rows, float availableHeight,
                                           float displayScale);

// The last placement whose source holds the point (x <= px < x + w), or -1.
int placementHolding(const std::vector<TallPlacement>& placements, juce::Point<float> designPoint);

// A page point mapped back into design coordinates; (-10000, -10000) outside every section.
juce::Point<float> pagePointToDesign(const std::vector<TallPlacement>& placements, juce::Point<float> pagePoint);

} // namespace virn::ui
