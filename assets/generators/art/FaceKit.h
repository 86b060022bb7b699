#pragma once

// Pieces the page pictures (amp faces, cabinets, EQ plates) are assembled from. Every routine
// draws in the page's design coordinates; k is the picture's device pixels per design pixel, so
// the 2x picture is the 1x one drawn again at twice the resolution, with textures made at the
// device resolution.
#include "ArtKit.h"

namespace art
{

// The near-black room behind a page picture, with a soft light from above.
void roomBackground(Graphics& g, Rectangle<float> area);
// A tolex-covered box: drop shadow, grained covering lit from above, a light piping edge.
void tolexBox(Graphics& g, Rectangle<float> r, float corner, Colour tone, std::uint32_t seed, float k);
// Lacquered tweed: diagonal ribs of light threads with a dark rib every third, as a texture.
Image twill(int w, int h, Colour a, Colour b, float pitch, std::uint32_t seed, float k);
// Grille cloth set into a frame, with the frame's shadow falling on it.
void clothPanel(Graphics& g, Rectangle<float> r, float corner, Colour a, Colour b, float pitch, std::uint32_t seed,
                float k);
// A brushed (or, with low contrast, anodised) metal plate with bevelled edges.
void metalPlate(Graphics& g, Rectangle<float> r, float corner, Colour tone, float contrast, std::uint32_t seed,
                float k);
// A recess cut into a plate: dark, with the inner shadow along its top.
void recess(Graphics& g, Rectangle<float> r, float corner, Colour floor);
// Scale marks round a knob over the rotary sweep the knobs use (3.7176 to 8.8488 rad).
void knobScale(Graphics& g, Point<float> c, float radius, int marks, Colour ink, bool numbers, float numberHeight);
// A quarter-inch jack socket with its chrome nut.
void jackSocket(Graphics& g, Point<float> c, float r);
// A chrome corner protector on the box corner at c; dx, dy point into the box.
void cornerCap(Graphics& g, Point<float> c, float dx, float dy, float size);
// A leather carrying strap on the top of a box, centred on x.
void carryHandle(Graphics& g, float centreX, float top, float width);

} // namespace art
