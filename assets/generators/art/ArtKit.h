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
Image brushedMetal(int w, int h, Colour base, float contrast, std::uint32_t seed);
Image radialBrushed(int size, Colour base, float contrast, std::uint32_t seed);
// Tolex: a leathery grain of dark bumps.
Image tolex(int w, int h, Colour base, std::uint32_t seed);
// Grille cloth: a woven pattern of two thread colours.
Image grilleCloth(int w, int h, Colour a, Colour b, float pitch, std::uint32_t seed);

// A soft round shadow (gaussian-like falloff) drawn with radial gradients.
void softShadow(Graphics& g, Rectangle<float> ellipse, float spread, float opacity);
// A glowing disc: colour at the centre fading to transparent at radius.
void glow(Graphics& g, Point<float> c, float radius, Colour colour, float opacity);
// Fills the path with the texture image, then shades it with a vertical light gradient.
void fillTextured(Graphics& g, const juce::Path& p, const Image& texture, juce::AffineTransform placement = {});
// A chrome look: a vertical gradient of bright and dark bands.
juce::ColourGradient chromeGradient(Rectangle<float> r, bool vertical);

bool writePng(const Image& image, const juce::File& file);
bool writeJpeg(const Image& image, const juce::File& file, float quality);

} // namespace art
