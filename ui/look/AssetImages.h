#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace virn::ui
{

// The decoded picture of the embedded asset name + "_png" ("well" -> well_png), or a null image.
// Decoded once and kept for the life of the program, so the reference stays valid.
const juce::Image& getAssetImage(const char* name);

// Draws the picture stretched over the area as a nine-slice panel: corners of at most maxCorner
// logical pixels stay unstretched. Each distinct picture, device-pixel size, border and corner is
// sliced once and cached; later draws are one blit.
void drawNineSlice(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, int sourceBorder,
                   float maxCorner);

// The cache of drawNineSlice holds at most this many panels before a miss empties it.
inline constexpr size_t nineSliceCacheLimit = 600;
size_t nineSliceCacheSize();
void clearNineSliceCache();

// The editor header background: a centred crop of the "strip" picture, then a soft vertical shade.
void drawStripBackground(juce::Graphics& g, juce::Rectangle<float> area);

// The microphone side view of a voice (clamped to 0..8) for one side (state > 0: second mic).
const juce::Image& getMicSpriteImage(int mic, int state);

// The thumbnail of a microphone voice, aspect kept and centred in the area; out of range: 8.
void drawMicThumb(juce::Graphics& g, juce::Rectangle<float> area, int mic);

} // namespace virn::ui
