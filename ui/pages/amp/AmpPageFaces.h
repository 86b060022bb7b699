#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// Where the knobs, switches and lamps of the three private test captures' faces sit.
struct SpecialFaceLayout
{
    juce::Point<float> knobs[7];
    double skirt;
    juce::Point<float> brightPivot, powerPivot;
    juce::Rectangle<float> brightArt, powerArt, pilotLamp, smallLamp;
};
extern const SpecialFaceLayout specialFaceLayouts[3];

// The DAZU strip knob (also the ROVAVURAD face's): 114 px square round its centre.
void placeVegaStripKnob(juce::Slider& knob, juce::Point<float> centre);

// The physical pixel scale counts as high density above this.
constexpr float highDensityScale = 1.01f;
bool isHighDensity(juce::Graphics& g);

// The face artwork: the 2x picture on a high-density context when it is exactly twice the 1x
// one, else the 1x picture at the origin; nothing without a 1x picture.
void drawFaceImage(juce::Graphics& g, const juce::Image& normal, const juce::Image& doubleResolution);
// A pilot jewel 52.25 px square, its optical centre on the anchor; images 2x lit, 2x unlit,
// 1x lit, 1x unlit.
void drawJewel(juce::Graphics& g, juce::Point<float> anchor, bool lit, const juce::Image& lit2x,
               const juce::Image& unlit2x, const juce::Image& lit1x, const juce::Image& unlit1x);
void drawVegaJewel(juce::Graphics& g, bool lit);
// The top-left corner of the jewel square for an image of that width at the anchor.
juce::Rectangle<float> jewelSquare(juce::Point<float> anchor, int imageWidth, bool doubleResolution);
// One miniature lever switch of the ROVAVURAD face: centre x, lever -1 (up) to +1 (down).
void drawRovavuradToggle(juce::Graphics& g, float x, float lever);
// Paints over a printed legend in the face's own colour, sampled beside the cover.
void coverRovavuradLegend(juce::Graphics& g, const juce::Image& face, juce::Point<int> at, int height, int width);
juce::Colour legendCoverColour(const juce::Image& face, juce::Point<int> at, int height, int width);
// An indicator LED with its bezel at (x, y).
void drawIndicatorLed(juce::Graphics& g, float x, float y, bool lit, juce::Colour lens0, juce::Colour lens1,
                      juce::Colour glow);

} // namespace virn::ui
