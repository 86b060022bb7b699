#pragma once

// Drawing helpers the art generator shares: deterministic procedural textures (hashed value noise
// with fixed seeds) and the shaded shapes most pictures are built from.
#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace art
{

using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Point;
using juce::Rectangle;

// A value in 0..1 that depends only on (x, y, seed).
float hash01(int x, int y, std::uint32_t seed);
// Smooth value noise in 0..1 on a lattice of the given cell size.
float valueNoise(float x, float y, float cell, std::uint32_t seed);

// Brushed metal: fine streaks along x (or along circles round a centre when radial), tinted.
// scale is the device pixels per design pixel of the picture the texture lands in, so a 2x
// picture shows the same grain as its 1x twin, drawn finer.
Image brushedMetal(int w, int h, Colour base, float contrast, std::uint32_t seed, float scale = 1.0f);
Image radialBrushed(int size, Colour base, float contrast, std::uint32_t seed);
// Tolex: a leathery grain of dark bumps.
Image tolex(int w, int h, Colour base, std::uint32_t seed, float scale = 1.0f);
// Grille cloth: a woven pattern of two thread colours.
Image grilleCloth(int w, int h, Colour a, Colour b, float pitch, std::uint32_t seed, float scale = 1.0f);

// A soft round shadow (gaussian-like falloff) drawn with radial gradients.
void softShadow(Graphics& g, Rectangle<float> ellipse, float spread, float opacity);
// A glowing disc: colour at the centre fading to transparent at radius.
void glow(Graphics& g, Point<float> c, float radius, Colour colour, float opacity);
// Fills the path with the texture image, then shades it with a vertical light gradient.
void fillTextured(Graphics& g, const juce::Path& p, const Image& texture, juce::AffineTransform placement = {});
// A chrome look: a vertical gradient of bright and dark bands.
juce::ColourGradient chromeGradient(Rectangle<float> r, bool vertical);

// Pages drawn at k device pixels per design pixel: a texture made at device resolution fills the
// design-space path with one texture pixel per device pixel, its top-left at origin.
void fillTexturedAt(Graphics& g, const juce::Path& p, const Image& texture, Point<float> origin, float k);
// The printed lettering of faces and plates: one sans-serif face, bold, with a little letter
// spacing; drawn once dark and offset (the print's shadow) and once in place when embossed.
juce::Font labelFont(float height, bool bold = true);
void printText(Graphics& g, const juce::String& text, Rectangle<float> box, float height, Colour colour,
               juce::Justification justification = juce::Justification::centred, float kerning = 0.08f,
               bool embossed = true);
// Lettering as outlines, filled with a chrome gradient over a dark keyline: logos and badges.
void chromeLogo(Graphics& g, const juce::String& text, Point<float> centre, float height, float kerning, bool italic,
                Colour keyline);
// A cross-head screw seen from the front, lit from the top left.
void screw(Graphics& g, Point<float> c, float r, float slotAngle);
// A drop shadow under a rounded rectangle, a few soft layers.
void boxShadow(Graphics& g, Rectangle<float> r, float corner, float spread, float opacity);

bool writePng(const Image& image, const juce::File& file);
bool writeJpeg(const Image& image, const juce::File& file, float quality);

} // namespace art
