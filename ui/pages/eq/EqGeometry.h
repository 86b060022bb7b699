#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the EQ page's painted elements lie on its 1280 x 720 canvas and what a point hits. The
// painters draw at these places and the mouse handlers and the hover help test against them,
// so the three can never drift apart. Plain functions; any thread.
namespace virn::ui::eqgeo
{

// The fixed keys and areas of the TEN panel.
inline const juce::Rectangle<float> tenPowerBox { 98, 174, 78, 44 };
inline const juce::Rectangle<float> tenGraphicBox { 452, 174, 170, 44 };
inline const juce::Rectangle<float> tenParametricBox { 626, 174, 170, 44 };
inline const juce::Rectangle<float> tenHpfBox { 850, 174, 98, 44 };
inline const juce::Rectangle<float> tenLpfBox { 952, 174, 98, 44 };
inline const juce::Rectangle<float> tenOutBox { 1054, 174, 98, 44 };
inline const juce::Rectangle<float> tenStripArea { 96, 228, 1088, 86 };
inline const juce::Rectangle<float> tenGraphArea { 96, 228, 1088, 238 };

// Left and top edges inside, right and bottom edges outside.
inline bool holds(const juce::Rectangle<float>& r, juce::Point<float> p)
{
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
}

inline constexpr int numTenBands = 10;
inline constexpr float dotHitRadius = 26.0f;

float columnCentre(int band);
// The GRAPHIC fader column (92 px wide, y 318 to 528) or the PARAMETRIC card (104 px wide,
// y 474 to 538) under a point; -1 for none.
int faderColumnAt(juce::Point<float> p);
int cardColumnAt(juce::Point<float> p);

enum class CardRow
{
    none,
    frequency, // y 495 to 509
    gain,      // y 509 to 522
    bottom     // y 522 to 535: Q, a shelf switch or the dynamic threshold
};
CardRow cardRowAt(float y);

// The frequency axis of both response areas and the gain axes of the graph and the strip.
float graphX(float hz);
float graphFrequency(float x);
float graphY(float db);
float graphGain(float y);
float stripGain(float y);

// The nearest dot closer than 26 px (ties to the lower band), for points inside the graph; -1.
int dotAt(const float (&frequency)[numTenBands], const float (&gain)[numTenBands], juce::Point<float> p);
// The strip marker nearest in x (ties to the lower band): always a band.
int stripMarkerAt(float x);

// The 9-band view: cap columns and the band under a point (-1 for none).
inline constexpr float graphicCapX[9] = { 366.5f, 431, 495.5f, 559.5f, 623.5f, 687, 751.5f, 815, 879.5f };
inline constexpr float graphicBandHz[9] = { 65, 125, 250, 500, 1000, 2000, 4000, 8000, 16000 };
int graphicBandAt(juce::Point<float> p);

} // namespace virn::ui::eqgeo
